/*
 * Counting semaphore: posts from threads and interrupt handlers, waits by
 * threads in priority order (FIFO within a priority). A post to a waiter
 * hands the unit straight to it, so the count never passes its maximum.
 *
 * No priority inheritance: a semaphore has no owner to raise, so a waiter
 * can be held up by threads less urgent than itself (priority inversion).
 * Use pi_lock (pi_lock.h) for a lock that lends its waiters' priority.
 */
#ifndef SEMA_H
#define SEMA_H

#include <stdint.h>

#include "list.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct {
    list_node_t waiters; /* threads waiting, most urgent first */
    unsigned int value;  /* units available; 0 while anyone waits */
    unsigned int max;    /* the highest value a post may reach */
} sema_t;

#define SEMA_INIT(value, max)                                                                      \
    {                                                                                              \
        {NULL}, (value), (max)                                                                     \
    }

/* -EINVAL for a null semaphore, a maximum of 0 or a value above it. */
int sema_init(sema_t *sema, unsigned int value, unsigned int max);

/*
 * Gives one unit: to the most urgent waiter, which runs again, or to the
 * count. -EOVERFLOW when the count is at its maximum (nothing changes);
 * -EINVAL for null. Callable from threads and handlers.
 */
int sema_post(sema_t *sema);

/* Takes one unit, waiting as long as it takes. Thread code only (-EPERM
 * from a handler). */
int sema_wait(sema_t *sema);

/* Takes one unit if there is one, else -EAGAIN. Callable from anywhere. */
int sema_try_wait(sema_t *sema);

/* As sema_wait(), giving up after `timeout_us` with -ETIMEDOUT (0: only
 * tries); -ERANGE for a timeout the timer service refuses. Needs
 * `USEMODULE += timer`. */
int sema_wait_timeout(sema_t *sema, uint64_t timeout_us);

#ifdef __cplusplus
}
#endif

#endif /* SEMA_H */
