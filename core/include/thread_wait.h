/*
 * Waiting on a kernel object, the part every blocking primitive shares. The
 * waiter's record lives on its own stack while it waits and the thread's
 * wait_data points to it; whoever ends the wait (a waker, or a timeout)
 * stores the result there before the waiter runs again.
 */
#ifndef THREAD_WAIT_H
#define THREAD_WAIT_H

#include <stdint.h>

#include "kernel_defines.h"
#include "list.h"
#include "thread.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct {
    list_node_t *list; /* the wait list the thread is on; null for none */
    int result;        /* stored by whoever ends the wait */
    /* What the thread waits for, as ps names it ("a semaphore"), where its
     * status alone does not say; may be null. */
    const char *what;
} thread_wait_t;

/*
 * Takes the running thread off its run queue with `status` (below
 * STATUS_ON_RUNQUEUE) and, unless `list` is null, links it into `list` in
 * priority order, FIFO within a priority. Does not switch. Returns the
 * running thread. Called with interrupts disabled.
 */
thread_t *thread_wait_enqueue(list_node_t *list, thread_wait_t *wait, unsigned int status);

/*
 * Gives back `state`, the caller's irq_disable() result, switches away and
 * returns the result stored when the wait ended. Thread code only; `state`
 * must have interrupts enabled.
 */
int thread_wait_sleep(thread_wait_t *wait, unsigned int state);

/* A timeout that never ends. */
#define THREAD_WAIT_FOREVER UINT64_MAX

/*
 * As thread_wait_sleep(), but a wait still going on after `timeout_us`
 * (THREAD_WAIT_FOREVER: never) ends with -ETIMEDOUT: from the timer's
 * interrupt the thread leaves its wait list and becomes runnable, and then
 * `on_timeout` (unless null) runs with interrupts disabled, for objects
 * whose state depends on their waiters. Finite timeouts need the timer
 * module; callers pass one only where MODULE_TIMER is set.
 */
int thread_wait_sleep_for(thread_wait_t *wait, unsigned int state, uint64_t timeout_us,
                          void (*on_timeout)(thread_t *thread));

/* thread_wait_enqueue() and thread_wait_sleep() in one. */
static inline int thread_wait_block(list_node_t *list, thread_wait_t *wait, unsigned int status,
                                    unsigned int state)
{
    (void)thread_wait_enqueue(list, wait, status);
    return thread_wait_sleep(wait, state);
}

/*
 * Ends the wait of `thread`: unlinks it from its wait list, stores `result`
 * and makes it runnable. Returns its priority, for sched_switch() once
 * interrupts are given back. Called with interrupts disabled.
 */
uint8_t thread_wait_end(thread_t *thread, int result);

/* The record `thread` waits with, or null when it waits on nothing. */
static inline thread_wait_t *thread_wait_of(const thread_t *thread)
{
    return (thread_wait_t *)thread->wait_data;
}

/* The first (most urgent) waiter of `list`, or null. */
static inline thread_t *thread_wait_first(const list_node_t *list)
{
    return list->next == NULL ? NULL : container_of(list->next, thread_t, rq_entry);
}

/*
 * Puts a waiting thread whose priority changed back into priority order in
 * its wait list; a thread blocked otherwise (a sleep, the mutex) stays as it
 * is. Called with interrupts disabled.
 */
void thread_wait_reorder(thread_t *thread);

#ifdef __cplusplus
}
#endif

#endif /* THREAD_WAIT_H */
