/*
 * The scheduler: the thread table, one FIFO run queue per priority with a
 * bit cache of the non-empty ones, the choice of the next thread and the
 * yield among threads of equal priority. Kernel
 * state changes with interrupts masked or in handlers that never preempt
 * each other, so nothing here locks.
 */
#include "sched.h"

#include "bitarithm.h"
#include "irq.h"
#include "keep_as_computed.h"
#include "thread.h"
#include "thread_end.h"

extern "C" {

volatile int sched_num_threads;
volatile unsigned int sched_context_switch_request;
volatile thread_t *sched_threads[KERNEL_PID_LAST + 1];
volatile thread_t *sched_active_thread;
volatile kernel_pid_t sched_active_pid;
clist_node_t sched_runqueues[SCHED_PRIO_LEVELS];
}

namespace {

/* Bit p is set exactly when sched_runqueues[p] is not empty. */
uint32_t runqueue_bitcache;

thread_t *active_thread()
{
    return const_cast<thread_t *>(sched_active_thread);
}
}

/* Saves no register and makes no call: the bit scan is inline. */
extern "C" [[gnu::hot]] int sched_run(void)
{
    /* This file's variables are reached from one base address, placed in
     * the order the code first names them: the queues first, at the base,
     * make the choice a single indexed load. */
    clist_node_t *queues = sched_runqueues;
    keep_as_computed(queues);
    sched_context_switch_request = 0;

    /* The idle thread never leaves its queue, so some bit is always set. */
    const unsigned int nextrq = bitarithm_lsb(runqueue_bitcache);
    thread_t *next = container_of(queues[nextrq].next->next, thread_t, rq_entry);

    thread_t *active = active_thread();
    if (next == active) {
        return 0;
    }
    keep_as_computed(next);
    /* A thread that blocked or ended keeps its status. */
    if (active != nullptr && active->status == STATUS_RUNNING) {
        active->status = STATUS_PENDING;
    }
    next->status = STATUS_RUNNING;
    sched_active_thread = next;
    sched_active_pid = next->pid;
    return 1;
}

/* Saves no register. The paths the mutex takes, a thread woken onto an
 * empty queue and a running thread leaving a queue it was alone on, run
 * without a taken branch. */
extern "C" [[gnu::hot]] void sched_set_status(thread_t *process, unsigned int status)
{
    const unsigned int old = process->status;
    process->status = static_cast<uint8_t>(status);
    const uint8_t prio = process->priority;
    clist_node_t *node = &process->rq_entry;
    keep_as_computed(node);

    if (status >= STATUS_ON_RUNQUEUE) {
        if (old >= STATUS_ON_RUNQUEUE) [[unlikely]] {
            return;
        }
        clist_node_t *queue = &sched_runqueues[prio];
        clist_node_t *last = queue->next;
        queue->next = node;
        if (last == nullptr) [[likely]] {
            node->next = node;
        }
        else {
            node->next = last->next;
            last->next = node;
        }
        runqueue_bitcache |= 1u << prio;
        return;
    }
    if (old < STATUS_ON_RUNQUEUE) [[unlikely]] {
        return;
    }
    /* Only a running thread leaves its queue, and it is the queue's first
     * element: no search. */
    clist_node_t *queue = &sched_runqueues[prio];
    clist_node_t *last = queue->next;
    if (last == node) [[likely]] {
        queue->next = nullptr;
        runqueue_bitcache &= ~(1u << prio);
        return;
    }
    last->next = node->next;
}

extern "C" void sched_change_priority(thread_t *process, uint8_t priority)
{
    const uint8_t old = process->priority;
    if (old == priority) {
        return;
    }
    if (process->status >= STATUS_ON_RUNQUEUE) {
        /* A thread just woken may not be first yet: search. */
        clist_remove(&sched_runqueues[old], &process->rq_entry);
        if (sched_runqueues[old].next == nullptr) {
            runqueue_bitcache &= ~(1u << old);
        }
        if (process == active_thread()) {
            clist_lpush(&sched_runqueues[priority], &process->rq_entry);
        }
        else {
            clist_rpush(&sched_runqueues[priority], &process->rq_entry);
        }
        runqueue_bitcache |= 1u << priority;
    }
    process->priority = priority;
}

extern "C" [[gnu::hot]] void sched_switch(uint16_t other_prio)
{
    const thread_t *active = active_thread();
    /* No thread runs between a thread's end and the SVC that chooses the
     * next one, and an interrupt in that window may wake a thread: that
     * choice is already on its way, so there is nothing to preempt. */
    if (active == nullptr) {
        return;
    }
    const bool runnable = active->status >= STATUS_ON_RUNQUEUE;

    /* Equal priority never preempts. */
    if (runnable && active->priority <= other_prio) {
        return;
    }
    if (irq_is_in()) {
        sched_context_switch_request = 1;
    }
    else {
        thread_yield_higher();
    }
}

/* Here, beside the queues: one base address reaches them and the active
 * thread. */
extern "C" [[gnu::hot]] void thread_yield(void)
{
    const unsigned int state = irq_disable();
    thread_t *me = active_thread();
    /* Both read at once: the second load pipelines with the first. */
    const unsigned int status = me->status;
    const uint8_t prio = me->priority;
    /* A thread that has just blocked is off its queue: nothing to rotate. */
    if (status >= STATUS_ON_RUNQUEUE) [[likely]] {
        /* The caller is on this queue: it is not empty. */
        clist_node_t *queue = &sched_runqueues[prio];
        queue->next = queue->next->next;
    }
    irq_restore(state);

    thread_yield_higher();
}

namespace {

#ifdef MODULE_TIMER
/* Where a thread's end runs while the timer service looks at its stack
 * area for timers left set, with interrupts let in: nothing the end calls,
 * and no interrupt's stacked registers, may land there meanwhile. One end
 * at a time: another that comes then (a more urgent thread ending while
 * the first is preempted) runs on its own stack, masked throughout. */
alignas(8) char end_stack[512];
kernel_pid_t ending_elsewhere = KERNEL_PID_UNDEF;
#endif

/* With interrupts masked; `state` is the thread's own (interrupts come back
 * on as the next thread is entered). */
[[noreturn]] void end_running_thread(unsigned int state)
{
    thread_t *me = active_thread();
#ifdef MODULE_PI_LOCK
    pi_lock_thread_ended(me);
#endif
#ifdef MODULE_TIMER
    timer_thread_ending(me, state);
    timer_thread_ended(me);
    if (ending_elsewhere == me->pid) {
        /* Free for the next end once this one is gone: nothing resumes it. */
        ending_elsewhere = KERNEL_PID_UNDEF;
    }
#else
    (void)state;
#endif
    msg_thread_ended(me);
    sched_threads[sched_active_pid] = nullptr;
    sched_num_threads = sched_num_threads - 1;
    sched_set_status(me, STATUS_STOPPED);
    sched_active_thread = nullptr;

    cpu_switch_context_exit();
}

}

extern "C" void sched_task_exit(void)
{
    const unsigned int state = irq_disable();
#ifdef MODULE_TIMER
    if (ending_elsewhere == KERNEL_PID_UNDEF) {
        ending_elsewhere = sched_active_pid;
        thread_arch_run_on_stack(end_stack + sizeof(end_stack), end_running_thread, state);
    }
    end_running_thread(irq_disable());
#else
    end_running_thread(state);
#endif
}
