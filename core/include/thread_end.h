/*
 * What the services do as a thread ends, so that nothing stays blocked on it
 * and no record of it survives for a later thread given the same
 * identifier. sched_task_exit() calls each, for the running thread, with
 * interrupts disabled, before the identifier is freed. Kernel use only.
 */
#ifndef THREAD_END_H
#define THREAD_END_H

#include "thread.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Senders waiting on `thread` and callers awaiting its reply return -ESRCH. */
void msg_thread_ended(thread_t *thread);

/* A pi_lock still held is a kernel panic that names the lock and the thread. */
void pi_lock_thread_ended(const thread_t *thread);

/* A timer still set in the thread's stack area is taken off the list. */
void timer_thread_ended(const thread_t *thread);

#ifdef __cplusplus
}
#endif

#endif /* THREAD_END_H */
