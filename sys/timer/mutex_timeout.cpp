/*
 * Locking a mutex with a deadline: the waiter queues as mutex_lock()'s do,
 * with a timer that, if it fires first, takes the waiter off the wait list
 * without the mutex. Both sides act with interrupts masked, so exactly one
 * of an unlock (the waiter gets the mutex) and the timeout wins.
 */
#include "timer.h"

#include <errno.h>

#include "irq.h"
#include "panic.h"
#include "sched.h"
#include "thread.h"
#include "timer_arch.h"
#include "timer_ticks.h"

namespace {

struct waiter {
    tarn_timer_t timer;
    mutex_t *mutex;
    thread_t *thread;
    bool timed_out;
};

void give_up(void *arg)
{
    auto *w = static_cast<waiter *>(arg);
    const unsigned int state = irq_disable();
    w->timed_out = _mutex_cancel_wait(w->mutex, w->thread);
    irq_restore(state);
    if (w->timed_out) {
        sched_switch(w->thread->priority);
    }
}

int lock_until_tick(mutex_t *mutex, uint64_t deadline)
{
    waiter w = {TIMER_INIT(give_up, &w), mutex, const_cast<thread_t *>(sched_active_thread), false};

    unsigned int state = irq_disable();
    if (state != 0 && mutex->queue.next != nullptr) {
        core_panic(PANIC_ASSERT_FAIL, "timer_mutex_lock would block with interrupts masked");
    }
    if (_mutex_take_or_queue(mutex) == 0) {
        /* Queued, and blocked once interrupts are back. */
        timer_set_at_tick(&w.timer, deadline);
        irq_restore(state);
        thread_yield_higher();
        state = irq_disable();
        (void)timer_remove(&w.timer);
    }
    irq_restore(state);
    return w.timed_out ? -ETIMEDOUT : 0;
}

/* Any context: only a wait that would block needs a thread. */
int lock_by_tick(mutex_t *mutex, uint64_t deadline)
{
    if (deadline <= timer_arch_now()) {
        return _mutex_lock(mutex, 0) ? 0 : -ETIMEDOUT;
    }
    if (irq_is_in()) {
        if (_mutex_lock(mutex, 0)) {
            return 0;
        }
        core_panic(PANIC_ASSERT_FAIL, "timer_mutex_lock would block in an interrupt handler");
    }
    return lock_until_tick(mutex, deadline);
}

}

extern "C" int timer_mutex_lock_until(mutex_t *mutex, uint64_t when_us)
{
    return lock_by_tick(mutex, timer_ticks_from_us(when_us));
}

extern "C" int timer_mutex_lock(mutex_t *mutex, uint64_t timeout_us)
{
    if (timeout_us >= TIMER_DURATION_LIMIT_US) {
        return -ERANGE;
    }
    return lock_by_tick(mutex, timer_arch_now() + timer_ticks_from_us(timeout_us));
}
