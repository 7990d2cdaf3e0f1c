/*
 * The switch request as inline code: what thread_yield_higher()
 * (arch/thread_arch.h) expands to. thread_arch.cpp gives it the
 * out-of-line symbol thread_arch_yield.
 */
#ifndef THREAD_ARCH_INLINE_H
#define THREAD_ARCH_INLINE_H

#include "cpu_conf.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Pends PendSV. The other bits of ICSR that a write sets or clears
 * something with act only when written with 1: a plain store leaves them
 * alone, and saves reading the register first. A caller that blocks goes
 * on right after the request as if it had been switched out (it reads what
 * its waker left, or holds the mutex it waited for), so the switch must
 * come before the next instruction: the architecture promises that only
 * after DSB and ISB (QEMU takes a pended exception later without them,
 * ../shared/PLATFORM.md), which also keep the compiler from moving memory
 * accesses across the request. The emulator takes the exception as the
 * store completes: a thread switched out here resumes at the barriers. */
__attribute__((always_inline)) static inline void thread_arch_inline_yield(void)
{
    __asm__ __volatile__("" ::: "memory");
    SCB->ICSR = SCB_ICSR_PENDSVSET_Msk;
    __asm__ __volatile__("dsb 0xF\n\tisb 0xF" ::: "memory");
}

#ifdef __cplusplus
}
#endif

#endif /* THREAD_ARCH_INLINE_H */
