/*
 * Condition variable used with the kernel's mutex: a thread that holds the
 * mutex waits, releasing the mutex, until another thread or a handler
 * signals; it holds the mutex again when the wait returns. Waiters wake in
 * priority order, FIFO within a priority.
 *
 * No priority inheritance, as the mutex it is used with has none: a
 * waiter taking the mutex back can be held up by less urgent threads
 * (priority inversion). Use pi_lock (pi_lock.h) where that matters.
 */
#ifndef COND_H
#define COND_H

#include <stdint.h>

#include "list.h"
#include "mutex.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct {
    list_node_t waiters; /* most urgent first */
} cond_t;

#define COND_INIT                                                                                  \
    {                                                                                              \
        {                                                                                          \
            NULL                                                                                   \
        }                                                                                          \
    }

void cond_init(cond_t *cond);

/*
 * Unlocks `mutex` and waits for a signal, atomically: a signal after the
 * unlock is never missed. Relocks `mutex` before returning 0. The mutex has
 * no owner, so the check is that it is locked: -EPERM when it is not (or
 * from a handler), -EINVAL for null. As with any condition variable, the
 * caller re-tests its condition after the wait.
 */
int cond_wait(cond_t *cond, mutex_t *mutex);

/* As cond_wait(), ending with -ETIMEDOUT after `timeout_us` without a
 * signal (holding the mutex again all the same); -ERANGE for a timeout the
 * timer service refuses. Needs `USEMODULE += timer`. */
int cond_wait_timeout(cond_t *cond, mutex_t *mutex, uint64_t timeout_us);

/* Wakes the most urgent waiter, if any. Callable from threads and handlers. */
void cond_signal(cond_t *cond);

/* Wakes every waiter. Callable from threads and handlers. */
void cond_broadcast(cond_t *cond);

#ifdef __cplusplus
}
#endif

#endif /* COND_H */
