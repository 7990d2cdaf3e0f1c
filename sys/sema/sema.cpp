/*
 * The semaphore over the shared wait: waiters wait with STATUS_MUTEX_BLOCKED
 * in its priority-ordered list, and a post ends the first one's wait.
 */
#include "sema.h"

#include <errno.h>

#include "irq.h"
#include "sched.h"
#include "thread_wait.h"

#ifdef MODULE_TIMER
#include "timer.h"
#endif

// Counts units in value: a wait takes one or sleeps in the waiters list, and a post gives its unit
// to the first waiter or, with none, adds it to value. Both decide with interrupts masked, and all
// three waits share take(), told apart by the timeout.
extern "C" int sema_init(sema_t *sema, unsigned int value, unsigned int max)
{
    if (sema == nullptr || max == 0 || value > max) {
        return -EINVAL;
    }
    const sema_t fresh = SEMA_INIT(value, max);
    *sema = fresh;
    return 0;
}

extern "C" int sema_post(sema_t *sema)
{
    if (sema == nullptr) {
        return -EINVAL;
    }
    const unsigned int state = irq_disable();
    thread_t *waiter = thread_wait_first(&sema->waiters);
    if (waiter != nullptr) {
        // value stays untouched: the unit passes straight to this waiter, so no other thread can
        // take it first.
        const uint8_t prio = thread_wait_end(waiter, 0);
        irq_restore(state);
        sched_switch(prio);
        return 0;
    }
    // With max 1, a second post with no wait between fails and value stays 1.
    if (sema->value >= sema->max) {
        irq_restore(state);
        return -EOVERFLOW;
    }
    sema->value = sema->value + 1;
    irq_restore(state);
    return 0;
}

namespace {

/* Waits up to `timeout_us` (0: not at all). */
int take(sema_t *sema, uint64_t timeout_us)
{
    // Only a call that may sleep is refused here; sema_try_wait passes 0 and works in interrupt
    // context.
    if (timeout_us != 0 && irq_is_in()) {
        return -EPERM;
    }
    if (sema == nullptr) {
        return -EINVAL;
    }
    const unsigned int state = irq_disable();
    if (sema->value > 0) {
        sema->value = sema->value - 1;
        irq_restore(state);
        return 0;
    }
    if (timeout_us == 0) {
        irq_restore(state);
        return -EAGAIN;
    }
    // Interrupts stay masked from the value check to the enqueue, or a post between them would
    // miss this waiter.
    thread_wait_t wait{.list = nullptr, .result = 0, .what = "a semaphore"};
    (void)thread_wait_enqueue(&sema->waiters, &wait, STATUS_MUTEX_BLOCKED);
    return thread_wait_sleep_for(&wait, state, timeout_us, nullptr);
}

}

extern "C" int sema_try_wait(sema_t *sema)
{
    return take(sema, 0);
}

extern "C" int sema_wait(sema_t *sema)
{
    return take(sema, THREAD_WAIT_FOREVER);
}

#ifdef MODULE_TIMER
extern "C" int sema_wait_timeout(sema_t *sema, uint64_t timeout_us)
{
    // A timeout of 0 passes this check and acts as sema_try_wait.
    return timeout_us >= TIMER_DURATION_LIMIT_US ? -ERANGE : take(sema, timeout_us);
}
#endif
