/*
 * The stack guard: the MPU's two highest regions forbid every access to the
 * lowest STACK_GUARD_SIZE bytes from the first 32-byte boundary of the
 * running thread's stack area, so a thread that overflows faults before it
 * writes below its stack. The guard is as large as the largest frame the
 * build admits plus the largest write that can follow it (the build refuses
 * larger frames), so no single frame steps over it. The context switch
 * moves the regions to each thread it resumes, with the four MPU words that
 * thread_arch_stack_init left in the thread's own guard (the thread can
 * never touch them, and the switch reads them while the MPU still guards
 * the outgoing thread); everything else is reached through the background
 * region. On by default (the stack_guard module);
 * DISABLE_MODULE += stack_guard builds without it.
 */
#ifndef STACK_GUARD_H
#define STACK_GUARD_H

/* STACK_GUARD_SIZE comes from the build (an application's Makefile may set
 * it): a multiple of 32 up to 256, 192 by default, 256 with FPU=hard. So
 * does STACK_GUARD_FRAME_LIMIT, the largest frame the build admits
 * (makefiles/stack_guard.mk): the guard less the largest write that can
 * follow a frame, 40 bytes (108 with FPU=hard). */
#ifdef MODULE_STACK_GUARD
#ifndef STACK_GUARD_SIZE
#error "STACK_GUARD_SIZE is set by the build (makefiles/stack_guard.mk)"
#endif
#if STACK_GUARD_SIZE % 32 != 0 || STACK_GUARD_SIZE < 32 || STACK_GUARD_SIZE > 256
#error "STACK_GUARD_SIZE must be a multiple of 32 from 32 to 256"
#endif
#endif

/* The guard starts on a subregion of a 256-byte region and may run into
 * the next 256 bytes: two regions, their 32-byte subregions enabled where
 * the guard lies. */
#define STACK_GUARD_ALIGN       (32)
#define STACK_GUARD_BLOCK       (256)
#define STACK_GUARD_REGION_LOW  (6)
#define STACK_GUARD_REGION_HIGH (7)
/* RASR of a guard region with every subregion disabled: no access at all
 * (AP 0, which forbids instruction fetches too), 256 bytes (SIZE 7),
 * enabled. */
#define STACK_GUARD_RASR_NONE (0x0000FF0F)
/* The guard's subregions from the first, shifted into RASR's SRD field. */
#define STACK_GUARD_SRD_SUBREGIONS (((1 << (STACK_GUARD_SIZE / STACK_GUARD_ALIGN)) - 1) << 8)
/* Where the switch finds a thread's stack area (checked in stack_guard.cpp). */
#define STACK_GUARD_STACK_START_OFFSET (36)
/* The guard's MPU words (RBAR, RASR, RBAR_A1, RASR_A1) lie from this offset
 * into its first 32 bytes: above the area's lowest word, which keeps its
 * own address when the area starts on a guard boundary, and ending where
 * the next boundary up from the stack start does, which the switch finds
 * with one round-up. */
#define STACK_GUARD_WORDS_OFFSET (16)
#define STACK_GUARD_WORDS_END    (STACK_GUARD_ALIGN)
#define STACK_GUARD_MPU_RBAR     (0xE000ED9C)

#ifndef __ASSEMBLER__

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Sets the guard regions up (away from any memory until the first switch)
 * and enables the MPU with the background region. Called by cortexm_init. */
void stack_guard_init(void);

/* Writes the MPU words that guard this stack area into its guard, for the
 * switch to load when it resumes the area's thread. */
void stack_guard_prepare(char *stack_start);

/* The lowest address a thread with this stack area may use. */
static inline uintptr_t stack_guard_usable_start(const char *stack_start)
{
    uintptr_t start = (uintptr_t)stack_start;
#ifdef MODULE_STACK_GUARD
    start =
        ((start + STACK_GUARD_ALIGN - 1) & ~(uintptr_t)(STACK_GUARD_ALIGN - 1)) + STACK_GUARD_SIZE;
#endif
    return start;
}

#ifdef __cplusplus
}
#endif

#endif /* !__ASSEMBLER__ */

#endif /* STACK_GUARD_H */
