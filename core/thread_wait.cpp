/*
 * The shared wait: a blocked thread is off its run queue, its rq_entry links
 * it into the object's wait list (by priority, as thread_add_to_list keeps
 * it) and wait_data names its record until the wait ends.
 */
#include "thread_wait.h"

#include "irq.h"
#include "sched.h"

#ifdef MODULE_TIMER
#include <errno.h>

#include "timer.h"

namespace {

/* The timeout of one wait, beside its record on the waiter's stack. */
struct Timeout {
    tarn_timer_t timer;
    thread_t *thread;
    thread_wait_t *wait;
    void (*on_timeout)(thread_t *thread);
};

/* Interrupt context. A wait that has ended already (its waker came first)
 * no longer names this record. */
void expire(void *arg)
{
    auto *t = static_cast<Timeout *>(arg);
    const unsigned int state = irq_disable();
    if (t->thread->wait_data != t->wait) {
        irq_restore(state);
        return;
    }
    const uint8_t prio = thread_wait_end(t->thread, -ETIMEDOUT);
    if (t->on_timeout != nullptr) {
        t->on_timeout(t->thread);
    }
    irq_restore(state);
    sched_switch(prio);
}

}
#endif

extern "C" [[gnu::hot]] thread_t *thread_wait_enqueue(list_node_t *list, thread_wait_t *wait,
                                                      unsigned int status)
{
    auto *me = const_cast<thread_t *>(sched_active_thread);
    sched_set_status(me, status);
    wait->list = list;
    me->wait_data = wait;
    if (list != nullptr) {
        thread_add_to_list(list, me);
    }
    return me;
}

extern "C" [[gnu::hot]] int thread_wait_sleep(thread_wait_t *wait, unsigned int state)
{
    irq_restore(state);
    /* A wake-up between the restore and the switch leaves us runnable with
     * the result stored; the switch may then simply choose us again. */
    thread_yield_higher();
    return wait->result;
}

extern "C" [[gnu::hot]] int thread_wait_sleep_for(thread_wait_t *wait, unsigned int state,
                                                  uint64_t timeout_us,
                                                  void (*on_timeout)(thread_t *thread))
{
#ifdef MODULE_TIMER
    if (timeout_us != THREAD_WAIT_FOREVER) {
        Timeout t = {TIMER_INIT(expire, &t), const_cast<thread_t *>(sched_active_thread), wait,
                     on_timeout};
        /* Masked still: the timer cannot fire before we sleep. */
        (void)timer_set(&t.timer, timeout_us);
        const int result = thread_wait_sleep(wait, state);
        (void)timer_remove(&t.timer);
        return result;
    }
#else
    (void)timeout_us;
    (void)on_timeout;
#endif
    return thread_wait_sleep(wait, state);
}

extern "C" [[gnu::hot]] uint8_t thread_wait_end(thread_t *thread, int result)
{
    thread_wait_t *wait = thread_wait_of(thread);
    if (wait->list != nullptr) {
        list_remove(wait->list, &thread->rq_entry);
        wait->list = nullptr;
    }
    wait->result = result;
    thread->wait_data = nullptr;
    sched_set_status(thread, STATUS_PENDING);
    return thread->priority;
}

extern "C" void thread_wait_reorder(thread_t *thread)
{
    /* The statuses the shared wait blocks with; a sleep's wait_data is the
     * timer's own. */
    if (thread->status < STATUS_MUTEX_BLOCKED || thread->status > STATUS_FLAG_BLOCKED_ALL) {
        return;
    }
    thread_wait_t *wait = thread_wait_of(thread);
    if (wait != nullptr && wait->list != nullptr) {
        list_remove(wait->list, &thread->rq_entry);
        thread_add_to_list(wait->list, thread);
    }
}
