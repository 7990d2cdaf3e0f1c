@ An application at 0x1F000 that touches two peripherals the board does not
@ model (NFCT twice, QDEC once), then enters System OFF.
    .include "nrf52.inc"
    .section .vectors, "a"
    .word _stack_top
    .word reset
    .text
    .thumb_func
reset:
    ldr r1, =0x40005000
    ldr r0, [r1, #0x100]
    ldr r0, [r1, #0x104]
    ldr r1, =0x40012000
    str r0, [r1, #0x500]
    ldr r1, =POWER_SYSTEMOFF
    movs r0, #1
    str r0, [r1]
    b .
