@ A breakpoint with known registers, then a line that only a run continuing
@ after it prints.
    .include "runtime.inc"
    vectors reset, hang

    .thumb_func
reset:
    ldr r0, =0x11111111
    ldr r7, =0x77777777
    ldr r12, =0xCCCCCCCC
    bkpt 0x42
    print after
    exit 0
    .thumb_func
hang:
    b hang

    .section .rodata
after: .asciz "after the breakpoint\n"
