/*
 * The thread switch. PendSV saves the running thread's context on its own
 * stack; SVCall (start of threading, after a thread ended) saves nothing.
 * Both let sched_run choose and resume the thread it leaves active.
 * In the hard-float build a thread whose frame is extended (EXC_RETURN bit 4
 * clear) also keeps S16-S31, between r4-r11 and the processor's frame;
 * threads without FP state keep exactly what the default build keeps.
 */
#include "fp_context.h"
#include "stack_guard.h"

    .syntax unified
    .thumb
    .section .text.hot.arch_context_switch, "ax", %progbits

    .global arch_context_switch
    .global isr_pendsv
    .global isr_svc
    .type arch_context_switch, %function
    .type isr_pendsv, %function
    .type isr_svc, %function

arch_context_switch:
context_save:
isr_pendsv:
    mrs     r0, psp                 /* the processor stacked r0-r3, r12, lr, pc, xPSR here */
#ifdef FP_CONTEXT_ENABLED
    tst     lr, #EXC_RETURN_BASIC_FRAME
    it      eq                      /* extended frame: the thread has FP state */
    vstmdbeq r0!, {s16-s31}         /* as an FP instruction, first completes a deferred save
                                     * of S0-S15 and FPSCR into the frame */
#endif
    stmdb   r0!, {r4-r11}           /* r4-r11 below them, r4 lowest */
    movw    r4, #:lower16:sched_active_thread   /* addresses as immediates: a literal */
    movt    r4, #:upper16:sched_active_thread   /* load from flash waits for it */
    str     lr, [r0, #-4]!          /* then EXC_RETURN; PSP itself stays unchanged */
    ldr     r1, [r4]
    str     r0, [r1]                /* sched_active_thread->sp */

select_thread:                      /* r4: &sched_active_thread, which sched_run keeps */
    bl      sched_run               /* leaves the thread to resume in sched_active_thread */

context_restore:
    ldr     r1, [r4]
#ifdef MODULE_STACK_GUARD
    /* The guard moves to this thread's stack area, with the RBAR, RASR,
     * RBAR_A1 and RASR_A1 words its creation left in the guard: they end
     * STACK_GUARD_WORDS_END bytes above the stack start rounded up to 32.
     * The MPU guards the outgoing thread's area, so they read; but the same
     * thread resumed (sched_run returned 0) would fault on them, and its
     * regions are in place. r2-r6 are free: the thread's own are loaded
     * below. The exception return makes the regions take effect. */
    cbz     r0, guard_in_place
    ldr     r2, [r1, #STACK_GUARD_STACK_START_OFFSET]
    ldr     r12, [r1]               /* its saved sp (pipelined with the load before) */
    adds    r2, r2, #(STACK_GUARD_ALIGN - 1 + STACK_GUARD_WORDS_END)
    bic     r2, r2, #(STACK_GUARD_ALIGN - 1)
    ldmdb   r2, {r3-r6}
    movw    r2, #(STACK_GUARD_MPU_RBAR & 0xFFFF)
    movt    r2, #(STACK_GUARD_MPU_RBAR >> 16)
    stm     r2, {r3-r6}             /* RBAR, RASR, RBAR_A1, RASR_A1 */
#else
    ldr     r12, [r1]               /* its saved sp */
#endif
restore_registers:
    ldmia   r12!, {r0, r4-r11}      /* the EXC_RETURN it was saved with, lowest, then r4-r11 */
#ifdef FP_CONTEXT_ENABLED
    tst     r0, #EXC_RETURN_BASIC_FRAME
    it      eq
    vldmiaeq r12!, {s16-s31}        /* the return itself pops S0-S15 and FPSCR */
#endif
    msr     psp, r12                /* now at the hardware-stacked words */
    bx      r0                      /* exception return pops them and resumes the thread */

#ifdef MODULE_STACK_GUARD
guard_in_place:                     /* out of the way of the switch to another thread */
    ldr     r12, [r1]
    b       restore_registers
#endif

    /* The context SVCall interrupted is not kept. */
isr_svc:
#ifdef FP_CONTEXT_ENABLED
    /* A save of its S0-S15 still deferred must not land later on a stack
     * that is no longer its (an ended thread's, reused). */
    movw    r0, #(FP_FPCCR_ADDRESS & 0xFFFF)
    movt    r0, #(FP_FPCCR_ADDRESS >> 16)
    ldr     r1, [r0]
    bic     r1, r1, #FP_FPCCR_LSPACT
    str     r1, [r0]
#endif
    movw    r4, #:lower16:sched_active_thread
    movt    r4, #:upper16:sched_active_thread
    b       select_thread

    .size arch_context_switch, . - arch_context_switch
