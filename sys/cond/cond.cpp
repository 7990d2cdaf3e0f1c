/*
 * The condition variable over the shared wait. The waiter joins the list
 * before it gives up the mutex, with interrupts masked throughout, so a
 * signal between the unlock and the switch finds it there.
 */
#include "cond.h"

#include <errno.h>

#include "irq.h"
#include "sched.h"
#include "thread_wait.h"

#ifdef MODULE_TIMER
#include "timer.h"
#endif

extern "C" void cond_init(cond_t *cond)
{
    cond->waiters.next = nullptr;
}

namespace {

int wait_for(cond_t *cond, mutex_t *mutex, uint64_t timeout_us)
{
    if (irq_is_in()) {
        return -EPERM;
    }
    if (cond == nullptr || mutex == nullptr) {
        return -EINVAL;
    }
    const unsigned int state = irq_disable();
    if (mutex->queue.next == nullptr) {
        irq_restore(state);
        return -EPERM;
    }
    thread_wait_t wait{.list = nullptr, .result = 0, .what = "a condition"};
    (void)thread_wait_enqueue(&cond->waiters, &wait, STATUS_MUTEX_BLOCKED);
    /* Masked: a switch it asks for waits for the sleep below. */
    mutex_unlock(mutex);
    const int result = thread_wait_sleep_for(&wait, state, timeout_us, nullptr);
    mutex_lock(mutex);
    return result;
}

}

extern "C" int cond_wait(cond_t *cond, mutex_t *mutex)
{
    return wait_for(cond, mutex, THREAD_WAIT_FOREVER);
}

#ifdef MODULE_TIMER
extern "C" int cond_wait_timeout(cond_t *cond, mutex_t *mutex, uint64_t timeout_us)
{
    return timeout_us >= TIMER_DURATION_LIMIT_US ? -ERANGE : wait_for(cond, mutex, timeout_us);
}
#endif

namespace {

/* Wakes the first waiter, or all of them; the first is the most urgent,
 * and it alone can call for a switch. */
void wake(cond_t *cond, bool all)
{
    const unsigned int state = irq_disable();
    thread_t *waiter = thread_wait_first(&cond->waiters);
    if (waiter == nullptr) {
        irq_restore(state);
        return;
    }
    const uint8_t prio = thread_wait_end(waiter, 0);
    while (all && (waiter = thread_wait_first(&cond->waiters)) != nullptr) {
        (void)thread_wait_end(waiter, 0);
    }
    irq_restore(state);
    sched_switch(prio);
}

}

extern "C" void cond_signal(cond_t *cond)
{
    wake(cond, false);
}

extern "C" void cond_broadcast(cond_t *cond)
{
    wake(cond, true);
}
