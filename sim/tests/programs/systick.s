@ Sleeps between SysTick interrupts: three ticks of 1000 cycles, then exit 0.
@ Most of the run is time asleep.
    .include "runtime.inc"
    .section .vectors, "a"
    .word _stack_top
    .word reset
    .rept 13
    .word hang
    .endr
    .word tick              @ SysTick (entry 15)
    .text

    .equ SYST_CSR, 0xE000E010
    .thumb_func
reset:
    movs r4, #0
    ldr r0, =SYST_CSR
    ldr r1, =999
    str r1, [r0, #4]        @ RVR
    str r1, [r0, #8]        @ CVR (any write clears it)
    movs r1, #7             @ ENABLE, TICKINT, processor clock
    str r1, [r0]
1:  wfi
    cmp r4, #3
    bne 1b
    print done
    exit 0

    .thumb_func
tick:
    adds r4, #1
    bx lr
    .thumb_func
hang:
    b hang

    .section .rodata
done: .asciz "three ticks\n"
