@ Every console call once: SYS_WRITE0, SYS_WRITEC, SYS_WRITE, then plain
@ SYS_EXIT with an application exit (status 0).
    .include "runtime.inc"
    vectors reset, hang

    .thumb_func
reset:
    print greeting
    movs r0, #SYS_WRITEC
    ldr r1, =comma
    bkpt 0xab
    movs r0, #SYS_WRITE
    ldr r1, =block
    bkpt 0xab
    ldr r1, =ADP_Stopped_ApplicationExit
    movs r0, #SYS_EXIT
    bkpt 0xab
    .thumb_func
hang:
    b hang

    .section .rodata
greeting: .asciz "Hello"
comma:    .ascii ","
world:    .ascii " world!\n"
    .balign 4
block:    .word 1, world, 8
