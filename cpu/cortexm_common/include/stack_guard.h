/*
 * The stack guard: the MPU's highest region forbids every access to the
 * lowest STACK_GUARD_SIZE-aligned block of the running thread's stack area,
 * so a thread that overflows faults before it writes below its stack. The
 * context switch moves the region to each thread it resumes; everything
 * else is reached through the background region. On by default (the
 * stack_guard module); DISABLE_MODULE += stack_guard builds without it.
 */
#ifndef STACK_GUARD_H
#define STACK_GUARD_H

/* The smallest MPU region. The guard takes 32 to 63 bytes of each stack. */
#define STACK_GUARD_SIZE   (32)
#define STACK_GUARD_REGION (7)
/* Where the switch finds a thread's stack area (checked in stack_guard.cpp). */
#define STACK_GUARD_STACK_START_OFFSET (36)
#define STACK_GUARD_MPU_RBAR           (0xE000ED9C)

#ifndef __ASSEMBLER__

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Sets the guard region up (away from any memory until the first switch)
 * and enables the MPU with the background region. Called by cortexm_init. */
void stack_guard_init(void);

/* The lowest address a thread with this stack area may use. */
static inline uintptr_t stack_guard_usable_start(const char *stack_start)
{
    uintptr_t start = (uintptr_t)stack_start;
#ifdef MODULE_STACK_GUARD
    start =
        ((start + STACK_GUARD_SIZE - 1) & ~(uintptr_t)(STACK_GUARD_SIZE - 1)) + STACK_GUARD_SIZE;
#endif
    return start;
}

#ifdef __cplusplus
}
#endif

#endif /* !__ASSEMBLER__ */

#endif /* STACK_GUARD_H */
