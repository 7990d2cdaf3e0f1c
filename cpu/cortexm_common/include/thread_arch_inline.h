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
 * alone, and saves reading the register first. The switch may follow the
 * store at once and change any memory, so the compiler moves no access
 * across it (a caller reads what its waker left only after the request). */
__attribute__((always_inline)) static inline void thread_arch_inline_yield(void)
{
    __asm__ __volatile__("" ::: "memory");
    SCB->ICSR = SCB_ICSR_PENDSVSET_Msk;
    __asm__ __volatile__("" ::: "memory");
}

#ifdef __cplusplus
}
#endif

#endif /* THREAD_ARCH_INLINE_H */
