/*
 * Event flags over the shared wait. A waiter's record holds its mask and
 * whether it needs all of it; STATUS_FLAG_BLOCKED_ANY or _ALL says the same
 * to a debugger. Setting walks the waiters in priority order.
 */
#include "event_flags.h"

#include <errno.h>

#include "irq.h"
#include "sched.h"
#include "thread_wait.h"

#ifdef MODULE_TIMER
#include "timer.h"
#endif

namespace {

// Lives on the waiting thread's stack in wait_for(), so it is valid only while that thread is
// blocked. event_flags_set() reads the mask and mode from it and writes `got` back.
struct FlagsWait {
    thread_wait_t wait; /* first: thread_wait_of() leads here */
    uint32_t mask;
    bool all;
    uint32_t got; /* the bits consumed on waking */
};

/* The bits of `mask` that satisfy the wait, or 0. */
uint32_t satisfied(uint32_t flags, uint32_t mask, bool all)
{
    const uint32_t present = flags & mask;
    // With flags 0x3 and mask 0x6, `present` is 0x2: enough for any, but 0 for all, since 0x2 is
    // not 0x6.
    return (all ? present == mask : present != 0) ? present : 0;
}

/* Interrupts disabled. Consumes and returns what the wait needs, or 0. */
uint32_t consume(event_flags_t *event, uint32_t mask, bool all)
{
    const uint32_t bits = satisfied(event->flags, mask, all);
    event->flags &= ~bits;
    return bits;
}

/* Waits up to `timeout_us` (0: not at all). */
int wait_for(event_flags_t *event, uint32_t mask, bool all, uint32_t *got, uint64_t timeout_us)
{
    // A zero timeout never sleeps, so handlers may pass.
    if (timeout_us != 0 && irq_is_in()) {
        return -EPERM;
    }
    // An empty mask could never be satisfied, as 0 bits means "not yet".
    if (event == nullptr || mask == 0) {
        return -EINVAL;
    }
    const unsigned int state = irq_disable();
    // Testing and enqueuing share one masked section, so a set from a handler cannot fall between
    // them and be missed.
    const uint32_t bits = consume(event, mask, all);
    if (bits != 0 || timeout_us == 0) {
        irq_restore(state);
        if (bits == 0) {
            return -EAGAIN;
        }
        if (got != nullptr) {
            *got = bits;
        }
        return 0;
    }
    FlagsWait w{};
    w.mask = mask;
    w.all = all;
    (void)thread_wait_enqueue(&event->waiters, &w.wait,
                              all ? STATUS_FLAG_BLOCKED_ALL : STATUS_FLAG_BLOCKED_ANY);
    // Takes over `state`, which is why this path has no irq_restore() of its own.
    const int result = thread_wait_sleep_for(&w.wait, state, timeout_us, nullptr);
    // The setter has already consumed the bits and filled `w.got`; on a timeout `*got` stays
    // untouched.
    if (got != nullptr && result == 0) {
        *got = w.got;
    }
    return result;
}

}

extern "C" void event_flags_init(event_flags_t *event)
{
    // Drops the list without waking anyone, so no thread may be waiting here.
    event->waiters.next = nullptr;
    event->flags = 0;
}

extern "C" void event_flags_set(event_flags_t *event, uint32_t mask)
{
    const unsigned int state = irq_disable();
    event->flags |= mask;
    int most_urgent = -1;
    list_node_t *node = event->waiters.next;
    // Once the flags run out no later waiter can be satisfied, masks being nonzero.
    while (node != nullptr && event->flags != 0) {
        thread_t *waiter = container_of(node, thread_t, rq_entry);
        // Read before thread_wait_end() takes the waiter off the list.
        node = node->next;
        auto *w = reinterpret_cast<FlagsWait *>(thread_wait_of(waiter));
        // Flags 0x3 with waiters any 0x1, all 0x3, any 0x2: the first takes 0x1, the second fails
        // on the 0x2 left and stays queued, the third takes 0x2.
        const uint32_t bits = consume(event, w->mask, w->all);
        if (bits != 0) {
            w->got = bits;
            const uint8_t prio = thread_wait_end(waiter, 0);
            // The list runs most urgent first, so the first thread woken decides the switch; -1
            // means none was.
            if (most_urgent < 0) {
                most_urgent = prio;
            }
        }
    }
    irq_restore(state);
    if (most_urgent >= 0) {
        sched_switch(static_cast<uint16_t>(most_urgent));
    }
}

extern "C" uint32_t event_flags_clear(event_flags_t *event, uint32_t mask)
{
    // Masked so that a handler setting bits between the read and the write is not overwritten.
    const unsigned int state = irq_disable();
    const uint32_t before = event->flags;
    event->flags = before & ~mask;
    irq_restore(state);
    return before;
}

extern "C" uint32_t event_flags_get(const event_flags_t *event)
{
    return event->flags;
}

extern "C" int event_flags_wait_any(event_flags_t *event, uint32_t mask, uint32_t *got)
{
    return wait_for(event, mask, false, got, THREAD_WAIT_FOREVER);
}

extern "C" int event_flags_wait_all(event_flags_t *event, uint32_t mask, uint32_t *got)
{
    return wait_for(event, mask, true, got, THREAD_WAIT_FOREVER);
}

extern "C" int event_flags_try_wait_any(event_flags_t *event, uint32_t mask, uint32_t *got)
{
    return wait_for(event, mask, false, got, 0);
}

extern "C" int event_flags_try_wait_all(event_flags_t *event, uint32_t mask, uint32_t *got)
{
    return wait_for(event, mask, true, got, 0);
}

#ifdef MODULE_TIMER
extern "C" int event_flags_wait_any_timeout(event_flags_t *event, uint32_t mask, uint32_t *got,
                                            uint64_t timeout_us)
{
    // The range check comes first, so -ERANGE wins over -EPERM and -EINVAL.
    return timeout_us >= TIMER_DURATION_LIMIT_US ? -ERANGE
                                                 : wait_for(event, mask, false, got, timeout_us);
}

extern "C" int event_flags_wait_all_timeout(event_flags_t *event, uint32_t mask, uint32_t *got,
                                            uint64_t timeout_us)
{
    return timeout_us >= TIMER_DURATION_LIMIT_US ? -ERANGE
                                                 : wait_for(event, mask, true, got, timeout_us);
}
#endif
