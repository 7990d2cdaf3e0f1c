@ A stand-in first stage at flash address 0: moves the vector table to the
@ application at 0x1F000 and starts it from its table.
    .include "nrf52.inc"
    .section .vectors, "a"
    .word _stack_top
    .word reset
    .text
    .thumb_func
reset:
    ldr r0, =0x1F000
    ldr r1, =0xE000ED08    @ VTOR
    str r0, [r1]
    ldr r1, [r0]
    mov sp, r1
    ldr r1, [r0, #4]
    bx r1
