/*
 * The fixed-priority preemptive scheduler: the thread table, one FIFO run
 * queue per priority and the notion of the running thread. Only the context
 * switch calls sched_run(); everything else changes statuses and asks for a
 * switch.
 */
#ifndef SCHED_H
#define SCHED_H

#include <stdint.h>

#include "clist.h"
#include "kernel_defines.h"
#include "kernel_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Number of priority levels and of run queues; 0 is the most urgent. */
#define SCHED_PRIO_LEVELS (16)

typedef struct _thread thread_t;

/* Threads that exist: counted up by thread_create, down by sched_task_exit. */
extern volatile int sched_num_threads;

/*
 * Set when a switch became due while an interrupt handler ran; every handler
 * that can wake a thread ends with irq_handler_end() (irq.h), which yields
 * when it is set, and every sched_run() clears it. Used in handler context
 * only.
 */
extern volatile unsigned int sched_context_switch_request;

/* Indexed by identifier; null where no thread has that identifier. */
extern volatile thread_t *sched_threads[KERNEL_PID_LAST + 1];

/*
 * The thread that runs or was chosen last; null before threading starts and
 * between a thread's end and the next choice. The context switch saves into
 * and restores from its sp.
 */
extern volatile thread_t *sched_active_thread;

/* Identifier of the thread sched_run() chose last; 0 before the first choice. */
extern volatile kernel_pid_t sched_active_pid;

/* Run queue heads indexed by priority, holding the STATUS_RUNNING and
 * STATUS_PENDING threads. */
extern clist_node_t sched_runqueues[SCHED_PRIO_LEVELS];

/*
 * Makes the first thread of the most urgent non-empty run queue the active
 * one. Returns 1 if the active thread changed, else 0. Called only by the
 * context switch, with the outgoing context saved or no thread active.
 */
int sched_run(void);

/*
 * Stores `status` and moves the thread onto or off its run queue to match.
 * Taking a thread off assumes it is the first of its queue, as a running
 * thread is. Called with interrupts disabled.
 */
void sched_set_status(thread_t *process, unsigned int status);

/*
 * A thread of priority `other_prio` has become runnable: switches to it if it
 * is more urgent than the running thread, or if the running thread is no
 * longer runnable. In a handler it only sets sched_context_switch_request.
 * Needs a running thread; called with interrupts enabled or from a handler.
 */
void sched_switch(uint16_t other_prio);

/*
 * Gives `process` the priority `priority` (priority inheritance). A thread on
 * a run queue moves to the other queue: the active thread to its front, so
 * that it stays the first of its queue, any other to its end. Asks for no
 * switch: the caller does when the change may call for one. Called with
 * interrupts disabled, from thread code or a handler (a timeout).
 */
void sched_change_priority(thread_t *process, uint8_t priority);

/*
 * Ends the running thread; its identifier becomes free. Whatever waits on it
 * is released first (thread_end.h): its senders and callers return -ESRCH.
 * Never returns.
 */
NORETURN void sched_task_exit(void);

#ifdef __cplusplus
}
#endif

#endif /* SCHED_H */
