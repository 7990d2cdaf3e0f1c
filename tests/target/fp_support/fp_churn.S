/*
 * fp_churn (fp_churn.h): the loop works on all 32 single-precision
 * registers at once, so a preemption at any of its instructions finds every
 * one of them live.
 */
    .syntax unified
    .thumb
    .altmacro
    .text

    /* S<from> to S<to>, each: += S31 */
    .macro add_step from, to
    vadd.f32 s\from, s\from, s31
    .if \to - \from
    add_step %(\from + 1), \to
    .endif
    .endm

    .global fp_churn
    .type fp_churn, %function
    .thumb_func
fp_churn:
    vpush   {s16-s31}               /* callee-saved */
    vldmia  r0!, {s0-s31}
    ldr     r3, [r0]
    vmsr    fpscr, r3
1:  add_step 0, 30
    subs    r2, r2, #1
    bne     1b
    vstmia  r1!, {s0-s31}
    vmrs    r3, fpscr
    str     r3, [r1]
    vpop    {s16-s31}
    bx      lr
    .size fp_churn, . - fp_churn

    .global fp_churn_yielding
    .type fp_churn_yielding, %function
    .thumb_func
fp_churn_yielding:
    push    {r4, r5, r6, lr}
    vpush   {s16-s31}
    mov     r4, r1
    mov     r5, r2
    adds    r0, r0, #64             /* S16 of start */
    vldmia  r0!, {s16-s31}
    ldr     r3, [r0]
    vmsr    fpscr, r3
1:  add_step 16, 30
    bl      thread_yield            /* keeps S16-S31 and FPSCR's modes, as any call must */
    subs    r5, r5, #1
    bne     1b
    adds    r4, r4, #64             /* S16 of end */
    vstmia  r4!, {s16-s31}
    vmrs    r3, fpscr
    str     r3, [r4]
    vpop    {s16-s31}
    pop     {r4, r5, r6, pc}
    .size fp_churn_yielding, . - fp_churn_yielding
