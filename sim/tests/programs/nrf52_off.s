@ An application at 0x1F000 that enters System OFF at once.
    .include "nrf52.inc"
    .section .vectors, "a"
    .word _stack_top
    .word reset
    .text
    .thumb_func
reset:
    ldr r1, =POWER_SYSTEMOFF
    movs r0, #1
    str r0, [r1]
    b .
