@ Requests a system reset (AIRCR.SYSRESETREQ) twice; data memory keeps the
@ count across resets, as RAM does. Prints once per start, then exits 0.
    .include "runtime.inc"
    vectors reset, hang

    .equ AIRCR, 0xE000ED0C
    .thumb_func
reset:
    print start
    ldr r0, =count
    ldr r1, [r0]
    adds r1, #1
    str r1, [r0]
    cmp r1, #3
    beq 1f
    ldr r0, =AIRCR
    ldr r1, =0x05FA0004     @ VECTKEY, SYSRESETREQ
    str r1, [r0]
    dsb
    b .
1:  exit 0
    .thumb_func
hang:
    b hang

    .section .rodata
start: .asciz "start\n"
    .section .data
    .balign 4
count: .word 0
