/*
 * The mutex: its whole state is the head of its wait list, so locking and
 * unlocking are a few pointer operations with interrupts masked. Unlocking
 * hands the mutex straight to the most urgent waiter.
 */
#include "mutex.h"

#include "irq.h"
#include "kernel_defines.h"
#include "sched.h"
#include "thread.h"

/* queue.next of a mutex that is locked and has no waiters. */
#define MUTEX_LOCKED ((list_node_t *)-1)

namespace {

/* Blocks the running thread and queues it behind the mutex's waiters.
 * Inlined: the lock's fast path stays free of a call. */
[[gnu::always_inline]] inline void queue_running_thread(mutex_t *mutex)
{
    auto *me = const_cast<thread_t *>(sched_active_thread);
    sched_set_status(me, STATUS_MUTEX_BLOCKED);
    if (mutex->queue.next == MUTEX_LOCKED) {
        mutex->queue.next = &me->rq_entry;
        me->rq_entry.next = nullptr;
    }
    else {
        thread_add_to_list(&mutex->queue, me);
    }
}

}

extern "C" [[gnu::hot]] int _mutex_lock(mutex_t *mutex, int blocking)
{
    const unsigned int state = irq_disable();

    if (mutex->queue.next == nullptr) [[likely]] {
        mutex->queue.next = MUTEX_LOCKED;
        irq_restore(state);
        return 1;
    }
    if (blocking) [[likely]] {
        queue_running_thread(mutex);
        irq_restore(state);

        /* An unlock between the restore and the switch leaves us pending
         * again and holding the mutex; the switch may then simply choose us. */
        thread_yield_higher();

        /* Whoever woke us handed the mutex over. */
        return 1;
    }
    irq_restore(state);
    return 0;
}

extern "C" int _mutex_take_or_queue(mutex_t *mutex)
{
    if (mutex->queue.next == nullptr) {
        mutex->queue.next = MUTEX_LOCKED;
        return 1;
    }
    queue_running_thread(mutex);
    return 0;
}

extern "C" int _mutex_cancel_wait(mutex_t *mutex, struct _thread *thread)
{
    if (thread->status != STATUS_MUTEX_BLOCKED || mutex->queue.next == nullptr ||
        mutex->queue.next == MUTEX_LOCKED) {
        return 0;
    }
    for (list_node_t *node = &mutex->queue; node->next != nullptr; node = node->next) {
        if (node->next == &thread->rq_entry) {
            node->next = thread->rq_entry.next;
            /* Still held by whoever holds it. */
            if (mutex->queue.next == nullptr) {
                mutex->queue.next = MUTEX_LOCKED;
            }
            sched_set_status(thread, STATUS_PENDING);
            return 1;
        }
    }
    return 0;
}

/* Handing the mutex to a waiter is the case worth a straight path; with
 * no waiter there is nothing to switch to. */
extern "C" [[gnu::hot]] void mutex_unlock(mutex_t *mutex)
{
    const unsigned int state = irq_disable();

    list_node_t *head = mutex->queue.next;
    if (head != nullptr && head != MUTEX_LOCKED) [[likely]] {
        /* The woken thread now holds the mutex: with no waiter left it is
         * locked without waiters. */
        list_node_t *next = head->next;
        mutex->queue.next = next != nullptr ? next : MUTEX_LOCKED;
        thread_t *process = container_of(head, thread_t, rq_entry);
        sched_set_status(process, STATUS_PENDING);
        const uint16_t prio = process->priority;
        irq_restore(state);

        sched_switch(prio);
        return;
    }
    /* Unlocking an unlocked mutex changes nothing. */
    mutex->queue.next = nullptr;
    irq_restore(state);
}
