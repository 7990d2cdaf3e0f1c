/*
 * The shared wait: a blocked thread is off its run queue, its rq_entry links
 * it into the object's wait list (by priority, as thread_add_to_list keeps
 * it) and wait_data names its record until the wait ends.
 */
#include "thread_wait.h"

#include "irq.h"
#include "sched.h"

extern "C" thread_t *thread_wait_enqueue(list_node_t *list, thread_wait_t *wait,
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

extern "C" int thread_wait_sleep(thread_wait_t *wait, unsigned int state)
{
    irq_restore(state);
    /* A wake-up between the restore and the switch leaves us runnable with
     * the result stored; the switch may then simply choose us again. */
    thread_yield_higher();
    return wait->result;
}

extern "C" uint8_t thread_wait_end(thread_t *thread, int result)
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
    thread_wait_t *wait = thread_wait_of(thread);
    if (wait != nullptr && wait->list != nullptr) {
        list_remove(wait->list, &thread->rq_entry);
        thread_add_to_list(wait->list, thread);
    }
}
