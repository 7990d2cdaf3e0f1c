/*
 * What the services do as a thread ends, so that nothing stays blocked on it
 * and no record of it survives for a later thread given the same
 * identifier. sched_task_exit() calls each, for the running thread, with
 * interrupts disabled, before the identifier is freed; none keeps them
 * masked for a time that grows with what other threads or the timer
 * service hold. Kernel use only.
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

/*
 * The timers still set in the thread's stack area (free memory once the
 * thread has ended) are taken off the list: each place a timer could lie
 * there is looked at, in a time that grows with the area's size and not
 * with the number pending, a few places at a time with interrupts back to
 * `state` in between (masked again on return). sched_task_exit() runs it
 * off the thread's stack, so that nothing lands in the area meanwhile.
 * From then until timer_thread_ended(), a timer set in the area is not
 * listed.
 */
void timer_thread_ending(const thread_t *thread, unsigned int state);
void timer_thread_ended(const thread_t *thread);

#ifdef __cplusplus
}
#endif

#endif /* THREAD_END_H */
