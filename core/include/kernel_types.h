/*
 * The kernel's basic vocabulary: thread identifiers, their limits and the
 * type of a thread's entry function.
 */
#ifndef KERNEL_TYPES_H
#define KERNEL_TYPES_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define MAXTHREADS (32)
/* Means "no thread"; never given to a thread. */
#define KERNEL_PID_UNDEF (0)
#define KERNEL_PID_FIRST (KERNEL_PID_UNDEF + 1)
#define KERNEL_PID_LAST  (KERNEL_PID_FIRST + MAXTHREADS - 1)
/* Stands for interrupt context as a message sender; never given to a thread. */
#define KERNEL_PID_ISR (KERNEL_PID_LAST + 1)

/* 1 to 32 name threads, 0 names none, negative values are error results. */
typedef int16_t kernel_pid_t;

/* Entry function of a thread; its result is dropped when it returns. */
typedef void *(*thread_task_func_t)(void *arg);

#ifdef __cplusplus
}
#endif

#endif /* KERNEL_TYPES_H */
