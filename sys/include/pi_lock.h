/*
 * A lock with an owner and priority inheritance, beside the kernel's
 * ownerless mutex. While threads wait for it, its owner runs at the priority
 * of the most urgent of them, through chains of locks: an owner that waits
 * for another lock passes the priority on to that lock's owner. Waiters get
 * the lock in priority order, FIFO within a priority. Threads only.
 *
 * Results are 0 or a negated errno number: -EINVAL for null, -EPERM from a
 * handler or when releasing a lock the caller does not own, -EDEADLK when
 * the caller owns the lock already or waiting would close a cycle of
 * waits, -EBUSY when a non-blocking acquire finds it owned, -ETIMEDOUT
 * when a timed acquire's time ran out.
 *
 * A thread must release its locks before it ends: one that ends holding a
 * lock is a kernel panic, "thread <name> (pid <n>) ended holding pi_lock
 * <address>", rather than a lock whose waiters wait for ever. The lock is
 * not handed on, since the data it guards may be left half-updated.
 */
#ifndef PI_LOCK_H
#define PI_LOCK_H

#include <stdint.h>

#include "kernel_types.h"
#include "list.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct pi_lock {
    list_node_t waiters;       /* most urgent first */
    kernel_pid_t owner;        /* KERNEL_PID_UNDEF while free */
    struct pi_lock *next_held; /* the owner's other locks */
} pi_lock_t;

#define PI_LOCK_INIT                                                                               \
    {                                                                                              \
        {NULL}, KERNEL_PID_UNDEF, NULL                                                             \
    }

void pi_lock_init(pi_lock_t *lock);

/* Takes the lock, waiting (and lending the caller's priority to the owner)
 * as long as it takes. */
int pi_lock_acquire(pi_lock_t *lock);

/* Takes the lock if it is free, else -EBUSY. */
int pi_lock_try_acquire(pi_lock_t *lock);

/* As pi_lock_acquire(), giving up after `timeout_us` with -ETIMEDOUT (the
 * owner then lends only what the remaining waiters call for; 0: as
 * pi_lock_try_acquire()); -ERANGE for a timeout the timer service refuses.
 * Needs `USEMODULE += timer`. */
int pi_lock_acquire_timeout(pi_lock_t *lock, uint64_t timeout_us);

/* Hands the lock to its most urgent waiter, or frees it; the caller drops
 * back to the priority its remaining locks call for. */
int pi_lock_release(pi_lock_t *lock);

#ifdef __cplusplus
}
#endif

#endif /* PI_LOCK_H */
