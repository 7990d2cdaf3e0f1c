/*
 * Contract of the thread context: building a new thread's first context,
 * starting threads and requesting a switch, with the generic names the
 * kernel calls them by. The choice of thread is always sched_run()'s.
 */
#ifndef ARCH_THREAD_ARCH_H
#define ARCH_THREAD_ARCH_H

#include <stdint.h>

#include "kernel_defines.h"
#include "kernel_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/*
 * Most bytes thread_arch_stack_init() writes below the top of a stack area:
 * the saved context of 17 words plus the marker and alignment filler words.
 * thread_create() refuses areas that cannot hold it.
 */
#define THREAD_ARCH_INITIAL_CONTEXT_MAX (76)

/*
 * Most bytes above a pointer-aligned start of a stack area that the port
 * keeps for itself: with the stack guard, the STACK_GUARD_SIZE bytes the
 * build sets, from a 32-byte boundary (up to 28 bytes to reach it).
 */
#ifdef MODULE_STACK_GUARD
#define THREAD_ARCH_STACK_RESERVED_MAX (28 + STACK_GUARD_SIZE)
#else
#define THREAD_ARCH_STACK_RESERVED_MAX (0)
#endif

/*
 * The lowest address a thread whose stack area starts at `stack_start` (a
 * pointer-aligned address) may use; at most THREAD_ARCH_STACK_RESERVED_MAX
 * above it. thread_create() refuses an area whose first context would reach
 * below it.
 */
uintptr_t thread_arch_stack_usable_start(const char *stack_start);

/*
 * Prepares, inside [stack_start, stack_start + stack_size), a context such
 * that the first switch to the thread calls task_func(arg) on that stack and
 * a return from task_func continues in sched_task_exit(). Writes at most
 * THREAD_ARCH_INITIAL_CONTEXT_MAX bytes at the top of the area, nothing below
 * the returned address, and reads nothing. Returns the value for thread_t.sp.
 * Called with interrupts disabled.
 */
char *thread_arch_stack_init(thread_task_func_t task_func, void *arg, void *stack_start,
                             int stack_size);

/*
 * Moves the running code to the stack whose top is `stack_top` (8-byte
 * aligned) and calls function(arg) there, never to come back: for the end
 * of a thread, whose own stack area must stay as it is while the services
 * look at it. Called with interrupts masked.
 */
NORETURN void thread_arch_run_on_stack(char *stack_top, void (*function)(unsigned int),
                                       unsigned int arg);

/*
 * Abandons the caller's context, FP state included, without saving it, lets
 * interrupts in, runs sched_run() and resumes the thread sched_active_thread
 * then names. Called in thread mode: once to start threading (interrupts
 * masked, no thread active) and by sched_task_exit() after it has set
 * sched_active_thread to null.
 */
NORETURN void thread_arch_start_threading(void);

/*
 * Requests a context switch and returns. The switch happens as soon as the
 * caller is in thread code with interrupts enabled, or once all running
 * handlers have returned: the running context is saved into the sp of the
 * thread sched_active_thread names, sched_run() chooses, and the thread it
 * names afterwards resumes (possibly the same one, unchanged). Callable from
 * threads and handlers, masked or not; requests before the switch merge.
 */
void thread_arch_yield(void);

#ifdef __cplusplus
}
#endif

/* The port's inline form of thread_arch_yield(), thread_arch_inline_yield(). */
#include "thread_arch_inline.h"

#ifdef __cplusplus
extern "C" {
#endif

static inline char *thread_stack_init(thread_task_func_t task_func, void *arg, void *stack_start,
                                      int stack_size)
{
    return thread_arch_stack_init(task_func, arg, stack_start, stack_size);
}

NORETURN static inline void cpu_switch_context_exit(void)
{
    thread_arch_start_threading();
}

static inline void thread_yield_higher(void)
{
    thread_arch_inline_yield();
}

#ifdef __cplusplus
}
#endif

#endif /* ARCH_THREAD_ARCH_H */
