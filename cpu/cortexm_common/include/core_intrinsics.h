/*
 * Single-instruction access to Cortex-M core state that C cannot express:
 * the special registers, interrupt masking, barriers, sleep and breakpoints.
 */
#ifndef CORE_INTRINSICS_H
#define CORE_INTRINSICS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Number of the active exception: 0 in Thread mode. */
__attribute__((always_inline)) static inline uint32_t __get_IPSR(void)
{
    uint32_t result;
    __asm__ __volatile__("mrs %0, ipsr" : "=r"(result));
    return result;
}

/* 1 while configurable-priority interrupts are masked, else 0. */
__attribute__((always_inline)) static inline uint32_t __get_PRIMASK(void)
{
    uint32_t result;
    __asm__ __volatile__("mrs %0, primask" : "=r"(result)::"memory");
    return result;
}

/* The memory clobbers keep the compiler from moving accesses across the
 * change of mask. */
__attribute__((always_inline)) static inline void __set_PRIMASK(uint32_t mask)
{
    __asm__ __volatile__("msr primask, %0" ::"r"(mask) : "memory");
}

__attribute__((always_inline)) static inline void __disable_irq(void)
{
    __asm__ __volatile__("cpsid i" ::: "memory");
}

__attribute__((always_inline)) static inline void __enable_irq(void)
{
    __asm__ __volatile__("cpsie i" ::: "memory");
}

/* Data synchronisation barrier, full system. */
__attribute__((always_inline)) static inline void __DSB(void)
{
    __asm__ __volatile__("dsb 0xF" ::: "memory");
}

/* Instruction synchronisation barrier: what follows sees earlier changes
 * of the system control registers. */
__attribute__((always_inline)) static inline void __ISB(void)
{
    __asm__ __volatile__("isb 0xF" ::: "memory");
}

/* Wait for interrupt. */
__attribute__((always_inline)) static inline void __WFI(void)
{
    __asm__ __volatile__("wfi");
}

/* Sleeps until an event: an interrupt, or with SEVONPEND any interrupt
 * becoming pending, even a disabled one. */
__attribute__((always_inline)) static inline void __WFE(void)
{
    __asm__ __volatile__("wfe");
}

/* Breakpoint with an immediate a debugger can read. */
#define __BKPT(value) __asm__ __volatile__("bkpt " #value)

#ifdef __cplusplus
}
#endif

#endif /* CORE_INTRINSICS_H */
