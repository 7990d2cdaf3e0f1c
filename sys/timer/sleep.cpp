/*
 * Thread sleeps: the sleeper's timer lives in its own stack frame, and
 * while it sleeps its wait_data points to that frame, so that an early
 * wake-up can take the timer off the list.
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

struct sleeper {
    tarn_timer_t timer;
    thread_t *thread;
    bool woken_early;
};

/* With interrupts masked: the thread runs again. */
void wake(thread_t *thread)
{
    thread->wait_data = nullptr;
    sched_set_status(thread, STATUS_PENDING);
}

void deadline_reached(void *arg)
{
    auto *s = static_cast<sleeper *>(arg);
    const unsigned int state = irq_disable();
    wake(s->thread);
    irq_restore(state);
    sched_switch(s->thread->priority);
}

int sleep_until_tick(uint64_t deadline)
{
    if (irq_is_in()) {
        core_panic(PANIC_ASSERT_FAIL, "timer_sleep called in an interrupt handler");
    }
    sleeper s = {TIMER_INIT(deadline_reached, &s), const_cast<thread_t *>(sched_active_thread),
                 false};

    const unsigned int state = irq_disable();
    if (deadline <= timer_arch_now()) {
        irq_restore(state);
        return 0;
    }
    /* With interrupts masked the switch could not happen: the thread would
     * run on, asleep. */
    if (state != 0) {
        core_panic(PANIC_ASSERT_FAIL, "timer_sleep called with interrupts masked");
    }
    s.thread->wait_data = &s;
    sched_set_status(s.thread, STATUS_SLEEPING);
    timer_set_at_tick(&s.timer, deadline);
    irq_restore(state);

    /* If the deadline passes before the switch, we are pending again and
     * the switch may simply choose us. */
    thread_yield_higher();
    return s.woken_early ? -EINTR : 0;
}

}

extern "C" int timer_sleep(uint64_t duration_us)
{
    if (duration_us >= TIMER_DURATION_LIMIT_US) {
        return -ERANGE;
    }
    if (duration_us == 0) {
        return 0;
    }
    return sleep_until_tick(timer_arch_now() + timer_ticks_from_us(duration_us));
}

extern "C" int timer_sleep_until(uint64_t when_us)
{
    return sleep_until_tick(timer_ticks_from_us(when_us));
}

extern "C" int timer_wake(kernel_pid_t pid)
{
    if (pid < KERNEL_PID_FIRST || pid > KERNEL_PID_LAST) {
        return -ESRCH;
    }
    const unsigned int state = irq_disable();
    auto *thread = const_cast<thread_t *>(sched_threads[pid]);
    if (thread == nullptr || thread->status != STATUS_SLEEPING) {
        irq_restore(state);
        return -ESRCH;
    }
    /* A thread created sleeping has no timer. */
    if (auto *s = static_cast<sleeper *>(thread->wait_data)) {
        s->woken_early = true;
        (void)timer_remove(&s->timer);
    }
    wake(thread);
    irq_restore(state);
    sched_switch(thread->priority);
    return 0;
}
