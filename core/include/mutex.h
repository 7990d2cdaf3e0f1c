/*
 * Mutual-exclusion lock without an owner: threads block on it in priority
 * order, and any thread or interrupt handler may unlock it, which hands it
 * to the most urgent waiter.
 *
 * No priority inheritance: a less urgent holder is not raised while a more
 * urgent thread waits, so a thread of middle priority can keep both waiting
 * (priority inversion). Use pi_lock (pi_lock.h) where that matters.
 */
#ifndef MUTEX_H
#define MUTEX_H

#include <stddef.h>

#include "list.h"

#ifdef __cplusplus
extern "C" {
#endif

/*
 * queue.next is null when unlocked, all ones when locked without waiters,
 * and otherwise the rq_entry of the first waiter.
 */
typedef struct {
    list_node_t queue;
} mutex_t;

#define MUTEX_INIT                                                                                 \
    {                                                                                              \
        {                                                                                          \
            NULL                                                                                   \
        }                                                                                          \
    }

/*
 * Takes the mutex. Returns 1 when the caller holds it; 0 only when `blocking`
 * is 0 and it was locked. Blocking calls must come from a thread.
 */
int _mutex_lock(mutex_t *mutex, int blocking);

/* Takes the mutex if it is unlocked and returns 1; returns 0 at once when
 * it is locked. Never waits, so handlers may call it too. */
static inline int mutex_trylock(mutex_t *mutex)
{
    return _mutex_lock(mutex, 0);
}

/* Takes the mutex, waiting as long as it takes. Thread code only. */
static inline void mutex_lock(mutex_t *mutex)
{
    (void)_mutex_lock(mutex, 1);
}

/*
 * The halves of a timed wait, for the timer service; both are called with
 * interrupts masked. _mutex_take_or_queue() takes an unlocked mutex
 * (returns 1) or blocks the running thread as the last waiter of its
 * priority (returns 0; the caller then restores interrupts and yields).
 * _mutex_cancel_wait() takes `thread` off the wait list and makes it
 * runnable, without the mutex (returns 1); 0 if it does not wait there
 * (it may have been handed the mutex already).
 */
struct _thread;
int _mutex_take_or_queue(mutex_t *mutex);
int _mutex_cancel_wait(mutex_t *mutex, struct _thread *thread);

/*
 * Unlocks, or hands the mutex to the first waiter, which becomes runnable.
 * Unlocking an unlocked mutex does nothing. Callable from handlers.
 */
void mutex_unlock(mutex_t *mutex);

#ifdef __cplusplus
}
#endif

#endif /* MUTEX_H */
