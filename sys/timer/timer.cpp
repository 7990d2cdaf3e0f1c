/*
 * The timers' deadlines and passes over the pending ones (timer_queue.h),
 * whose earliest is the alarm the port is programmed for. Every change is
 * made with interrupts masked; nothing trusts a timer's own fields to say
 * whether it is listed, so a timer the caller never set, or whose memory
 * holds garbage, cannot corrupt the list.
 */
#include "timer.h"

#include <errno.h>

#include "bitarithm.h"
#include "irq.h"
#include "sched.h"
#include "thread_end.h"
#include "timer_arch.h"
#include "timer_queue.h"
#include "timer_ticks.h"

#ifdef __arm__
/* Twelve words: a thousand pending timers fit in the smaller chip's RAM. */
static_assert(sizeof(tarn_timer_t) == 48);
#endif

namespace {

/* The tick the running pass over the due timers began at, or none. A pass
 * runs only the timers due at that tick: one listed during the pass for a
 * deadline already reached (a callback re-arming itself for now, say) is
 * moved to the tick after, so that every pass ends. */
constexpr uint64_t no_pass = UINT64_MAX;
uint64_t pass_start = no_pass;

/* The tick at which the last pass that ran callbacks ended. No pass begins
 * before the second tick after it: threads get at least one whole tick
 * between passes, however many timers are due and however long their
 * callbacks run. (Never, at first: no tick is a tick after it.) */
uint64_t last_pass_end = UINT64_MAX - 1;

/* Bit p - KERNEL_PID_FIRST for each thread p whose end is taking the timers
 * in its stack area off the list: a timer there is not listed again, as its
 * place may have been looked at already (set, re-armed or periodic, it is
 * gone). */
static_assert(MAXTHREADS <= 32);
uint32_t ending_threads;

bool in_ending_area(const tarn_timer_t *timer)
{
    const auto *at = reinterpret_cast<const char *>(timer);
    for (uint32_t bits = ending_threads; bits != 0; bits &= bits - 1) {
        const auto *thread = const_cast<const thread_t *>(
            sched_threads[KERNEL_PID_FIRST + static_cast<int>(bitarithm_lsb(bits))]);
        if (at >= thread->stack_start && at < reinterpret_cast<const char *>(thread + 1)) {
            return true;
        }
    }
    return false;
}

/* The deadline the port's alarm is set for; none while it is cleared, and
 * none again once it fires, so that each pass sets it afresh. */
constexpr uint64_t no_alarm = UINT64_MAX;
uint64_t alarm_at = no_alarm;

bool unlink(tarn_timer_t *timer)
{
    if (!timer_queue_contains(timer)) {
        return false;
    }
    timer_queue_remove(timer);
    return true;
}

/* Behind every timer due at the same tick or earlier. */
void insert(tarn_timer_t *timer)
{
    if (ending_threads != 0 && in_ending_area(timer)) {
        return;
    }
    if (pass_start != no_pass && timer->deadline <= pass_start) {
        timer->deadline = pass_start + 1;
    }
    timer_queue_insert(timer);
}

/* The head's deadline, or the first tick a pass may begin at if that is
 * later. Leaves the hardware alone when that is the deadline it has, and
 * while a pass runs, whose end sets it. */
void program_alarm()
{
    if (pass_start != no_pass) {
        return;
    }
    const tarn_timer_t *first = timer_queue_first();
    uint64_t wanted = first != nullptr ? first->deadline : no_alarm;
    const uint64_t next_pass_from = last_pass_end + 2;
    if (wanted < next_pass_from && timer_arch_now() - last_pass_end < 2) {
        wanted = next_pass_from;
    }
    if (wanted == alarm_at) {
        return;
    }
    alarm_at = wanted;
    if (first != nullptr) {
        timer_arch_set_alarm(wanted);
    }
    else {
        timer_arch_clear_alarm();
    }
}

/* A period of P us is P * 512 / 15625 ticks: whole ticks and a remainder
 * in 1/15625 ticks, split so that nothing overflows. */
void period_in_ticks(uint64_t period_us, uint64_t &whole, uint32_t &frac)
{
    uint64_t blocks;
    uint32_t rest;
    timer_split_us(period_us, blocks, rest);
    whole = blocks * timer_ticks_per_block + rest * timer_ticks_per_block / timer_us_per_block;
    frac = rest * timer_ticks_per_block % timer_us_per_block;
}

/*
 * The next expiry of a periodic timer. The exact expiry times are
 * start + n * period; the deadline is that rounded up, and period_frac keeps
 * what the rounding added, so the error never accumulates.
 */
void advance_period(tarn_timer_t *timer)
{
    uint64_t whole;
    uint32_t frac;
    period_in_ticks(timer->period_us, whole, frac);
    uint64_t exact_floor = timer->deadline - (timer->period_frac != 0) + whole;
    uint32_t rest = timer->period_frac + frac;
    if (rest >= timer_us_per_block) {
        rest -= timer_us_per_block;
        exact_floor += 1;
    }
    timer->period_frac = rest;
    timer->deadline = exact_floor + (rest != 0);
}

/*
 * A periodic timer listed again with a deadline already reached goes on
 * with its first expiry after `now`, on the same grid; the expiries in
 * between are counted as missed. Without this a period shorter than the
 * handler's own run, or interrupts masked for longer than a period, would
 * keep the alarm due for ever.
 */
void skip_missed_periods(tarn_timer_t *timer, uint64_t now)
{
    if (timer->deadline > now) {
        return;
    }
    uint64_t whole;
    uint32_t frac;
    period_in_ticks(timer->period_us, whole, frac);
    const uint64_t period = whole * timer_us_per_block + frac; /* in 1/15625 ticks */
    const uint64_t exact_floor = timer->deadline - (timer->period_frac != 0);
    /* How far the exact expiry lies at or behind `now`, in 1/15625 ticks. */
    const uint64_t behind = (now - exact_floor) * timer_us_per_block - timer->period_frac;
    const uint64_t skipped = behind / period + 1;
    const uint64_t exact = timer->period_frac + skipped * period;
    timer->period_frac = static_cast<uint32_t>(exact % timer_us_per_block);
    timer->deadline = exact_floor + exact / timer_us_per_block + (timer->period_frac != 0);
    const uint64_t missed = timer->missed + skipped;
    timer->missed = missed > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(missed);
}

bool bad(const tarn_timer_t *timer)
{
    return timer == nullptr || timer->callback == nullptr;
}

/* Lists `timer`, with its deadline set, afresh: it may be listed already. */
void relist(tarn_timer_t *timer)
{
    (void)unlink(timer);
    insert(timer);
    program_alarm();
}

}

void timer_set_at_tick(tarn_timer_t *timer, uint64_t deadline)
{
    const unsigned int state = irq_disable();
    timer->deadline = deadline;
    timer->period_us = 0;
    relist(timer);
    irq_restore(state);
}

extern "C" int timer_init(tarn_timer_t *timer, timer_cb_t callback, void *arg)
{
    if (timer == nullptr || callback == nullptr) {
        return -EINVAL;
    }
    const unsigned int state = irq_disable();
    const bool listed = timer_queue_contains(timer);
    irq_restore(state);
    if (listed) {
        return -EBUSY;
    }
    *timer = TIMER_INIT(callback, arg);
    return 0;
}

extern "C" int timer_set(tarn_timer_t *timer, uint64_t delay_us)
{
    if (bad(timer)) {
        return -EINVAL;
    }
    if (delay_us >= TIMER_DURATION_LIMIT_US) {
        return -ERANGE;
    }
    timer_set_at_tick(timer, timer_arch_now() + timer_ticks_from_us(delay_us));
    return 0;
}

extern "C" int timer_set_at(tarn_timer_t *timer, uint64_t when_us)
{
    if (bad(timer)) {
        return -EINVAL;
    }
    timer_set_at_tick(timer, timer_ticks_from_us(when_us));
    return 0;
}

extern "C" int timer_set_periodic(tarn_timer_t *timer, uint64_t period_us)
{
    if (bad(timer) || period_us < TIMER_PERIOD_MIN_US) {
        return -EINVAL;
    }
    if (period_us >= TIMER_DURATION_LIMIT_US) {
        return -ERANGE;
    }
    const unsigned int state = irq_disable();
    timer->period_us = period_us;
    timer->period_frac = 0;
    timer->missed = 0;
    timer->deadline = timer_arch_now();
    advance_period(timer);
    relist(timer);
    irq_restore(state);
    return 0;
}

extern "C" int timer_remove(tarn_timer_t *timer)
{
    const unsigned int state = irq_disable();
    const bool was_listed = unlink(timer);
    if (was_listed) {
        program_alarm();
    }
    irq_restore(state);
    return was_listed ? 0 : -ENOENT;
}

extern "C" uint32_t timer_missed(tarn_timer_t *timer)
{
    const unsigned int state = irq_disable();
    const uint32_t missed = timer->missed;
    timer->missed = 0;
    irq_restore(state);
    return missed;
}

extern "C" int timer_is_set(const tarn_timer_t *timer)
{
    const unsigned int state = irq_disable();
    const bool listed = timer_queue_contains(timer);
    irq_restore(state);
    return listed;
}

extern "C" void timer_arch_alarm_fired(void)
{
    const unsigned int state = irq_disable();
    const uint64_t now = timer_arch_now();
    /* Early (the port may fire before the tick, or once more for a compare
     * that matched while a pass ran): a pass now would run a timer before
     * its tick, or before threads had their tick. */
    if (alarm_at != no_alarm && now < alarm_at) {
        timer_arch_set_alarm(alarm_at);
        irq_restore(state);
        return;
    }
    alarm_at = no_alarm;
    pass_start = now;
    bool ran = false;
    for (tarn_timer_t *timer = timer_queue_first(); timer != nullptr && timer->deadline <= now;
         timer = timer_queue_first()) {
        timer_queue_remove(timer);
        /* Listed again before its callback runs, which may then remove or
         * re-arm it like any other timer. */
        if (timer->period_us != 0) {
            advance_period(timer);
            skip_missed_periods(timer, now);
            insert(timer);
        }
        const timer_cb_t callback = timer->callback;
        void *const arg = timer->arg;
        irq_restore(state);
        callback(arg);
        (void)irq_disable();
        ran = true;
    }
    pass_start = no_pass;
    /* What fell due while the pass ran waits for the next one, a tick after
     * this one ends at the soonest (the port's compare needs two ticks' lead
     * anyway). Should the tick move on while the alarm is set, it is set
     * again from the new tick: an alarm due at once would leave no time. */
    do {
        if (ran) {
            last_pass_end = timer_arch_now();
        }
        program_alarm();
    } while (ran && timer_arch_now() != last_pass_end);
    irq_restore(state);
}

namespace {

/* The places looked at with interrupts masked at a time as a thread ends. */
constexpr unsigned int ending_scan_step = 8;

/* Looks at the places in [at, high) where a timer could lie (aligned for
 * one), up to ending_scan_step of them: a listed timer there is taken off,
 * found in a few steps whatever else is pending. Returns where it stopped. */
const char *scan_ending_area(const char *at, const char *high)
{
    for (unsigned int n = 0; n < ending_scan_step && at + sizeof(tarn_timer_t) <= high;
         ++n, at += alignof(tarn_timer_t)) {
        auto *timer = reinterpret_cast<tarn_timer_t *>(const_cast<char *>(at));
        if (timer_queue_contains(timer)) {
            timer_queue_remove(timer);
            program_alarm();
        }
    }
    return at;
}

}

extern "C" void timer_thread_ending(const thread_t *thread, unsigned int state)
{
    ending_threads |= 1u << (thread->pid - KERNEL_PID_FIRST);
    /* From the lowest address the thread could use (the guard below it
     * faults even a read) to its control block. */
    uintptr_t low = thread_arch_stack_usable_start(thread->stack_start);
    low += (alignof(tarn_timer_t) - low % alignof(tarn_timer_t)) % alignof(tarn_timer_t);
    const char *at = reinterpret_cast<const char *>(low);
    const char *high = reinterpret_cast<const char *>(thread + 1);
    for (;;) {
        at = scan_ending_area(at, high);
        if (at + sizeof(tarn_timer_t) > high) {
            return;
        }
        irq_restore(state);
        (void)irq_disable();
    }
}

extern "C" void timer_thread_ended(const thread_t *thread)
{
    ending_threads &= ~(1u << (thread->pid - KERNEL_PID_FIRST));
}
