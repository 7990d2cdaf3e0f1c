/*
 * Time: a 64-bit monotonic clock, one-shot and periodic timers whose
 * callbacks run in interrupt context, thread sleeps and timed waits.
 * Tick-less: the hardware is programmed for the earliest deadline only, so
 * nothing interrupts a sleeping system before something is due (apart from
 * the counter's own overflow, once every 512 s on this board).
 *
 * Enabled with `USEMODULE += timer`; the service starts in auto_init, before
 * main, and may take a moment there (the board's crystal starts up).
 *
 * Times are microseconds, durations unsigned. A deadline is rounded up to
 * the next clock tick, so a timer or sleep never ends before its absolute
 * deadline and, while the alarm handler is not busy with other timers, at
 * most one tick (1/TIMER_HZ s) after it; relative durations count from the
 * tick in progress. Every call here may be made from threads and from
 * interrupt handlers, with interrupts enabled or masked, except those marked
 * "thread only", which need a thread with interrupts enabled (anything else
 * is a kernel panic, an assertion naming the call). None takes long with
 * interrupts masked: setting, re-arming and removing a timer take a number
 * of steps that grows with the logarithm of the number pending (make bench
 * states the time with 1, 100 and 1,000 pending).
 *
 * However timers are configured (any number due together, periods of two
 * ticks, callbacks longer than their period), threads keep running. The
 * alarm handler runs the due timers in passes: a pass runs, each once, the
 * timers due at the tick it began at, and the next pass begins at the
 * second tick after it ends, or later. So threads (and other interrupts)
 * get at least one whole tick, 30.5 us, between passes. A timer that falls
 * due while a pass runs, or in the tick after, runs in the next pass, late
 * by up to that tick and what is left of the pass.
 */
#ifndef TIMER_H
#define TIMER_H

#include <stdint.h>

#include "kernel_types.h"
#include "mutex.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Ticks per second of the clock; conversions to and from it are exact. */
#define TIMER_HZ (32768)

/* Durations of this many microseconds or more are refused with -ERANGE: a
 * value that large is a negative difference gone unsigned. */
#define TIMER_DURATION_LIMIT_US (UINT64_C(1) << 63)

/* Runs in interrupt context when the timer expires. It may set and remove
 * any timer, its own included, and wake threads; it must not block. */
typedef void (*timer_cb_t)(void *arg);

/*
 * A timer. The caller owns the memory, which must stay valid while the timer
 * is set. The fields are the service's: set them up with timer_init() or
 * TIMER_INIT. (The name timer_t is the C library's.)
 */
typedef struct tarn_timer {
    struct tarn_timer *left; /* the pending timers' tree, by deadline */
    struct tarn_timer *right;
    struct tarn_timer *parent;
    uint32_t period_frac; /* the deadline's rounding, in 1/15625 ticks */
    uint64_t deadline;    /* in ticks */
    uint64_t period_us;   /* 0 for a one-shot timer */
    timer_cb_t callback;
    void *arg;
    uint32_t missed; /* periodic expiries skipped, for timer_missed() */
    uint8_t height;  /* of its subtree in the tree */
} tarn_timer_t;

#define TIMER_INIT(callback, arg)                                                                  \
    {                                                                                              \
        NULL, NULL, NULL, 0, 0, 0, (callback), (arg), 0, 0                                         \
    }

/* The shortest period: two ticks (61.04 us) rounded up to whole
 * microseconds. The alarm needs two ticks' lead (the RTC's compare rule) and
 * waits out a deadline closer than that with the handler busy, so a shorter
 * period would keep the handler busy all the time. */
#define TIMER_PERIOD_MIN_US (62)

/* Starts the clock on the board's RTC; auto_init calls it once. Thread only. */
void timer_service_init(void);

/* The time since the service started: in ticks, and in microseconds
 * (rounded down). Never wraps. */
uint64_t timer_now(void);
uint64_t timer_now_us(void);

/* Conversions: ticks to microseconds rounds down, microseconds to ticks
 * rounds up; exact for every value, without overflow. */
uint64_t timer_us_from_ticks(uint64_t ticks);
uint64_t timer_ticks_from_us(uint64_t us);

/*
 * Prepares a timer that is not set. Returns 0; -EINVAL for a null timer or
 * callback; -EBUSY if the timer is set (it stays set, unchanged).
 */
int timer_init(tarn_timer_t *timer, timer_cb_t callback, void *arg);

/*
 * Sets a one-shot timer `delay_us` from now, or at the absolute time
 * `when_us` (a time already past, or a delay of 0, fires at once, from the
 * next interrupt, or at the next pass if a pass is running or has just
 * run). A timer that is set is re-armed: it is taken off the list first,
 * never queued twice. Timers with equal deadlines fire in the order they
 * were set. Returns 0; -EINVAL for a null timer or one without a callback;
 * -ERANGE for a delay of TIMER_DURATION_LIMIT_US or more.
 */
int timer_set(tarn_timer_t *timer, uint64_t delay_us);
int timer_set_at(tarn_timer_t *timer, uint64_t when_us);

/*
 * Sets a periodic timer: its n-th expiry is at (now + n * period_us) rounded
 * up to a tick, however late callbacks run. A late timer (interrupts masked
 * for longer than a period, a callback longer than its period, a pass over
 * many timers due together that outlasts the period) runs its callback once
 * for all the expiries already due, not once for each, and goes on with the
 * first expiry still ahead on the same grid; the expiries it skipped are
 * counted for timer_missed(). Re-arms a set timer. Returns 0; -EINVAL as
 * timer_set() and for a period below TIMER_PERIOD_MIN_US; -ERANGE as
 * timer_set().
 */
int timer_set_periodic(tarn_timer_t *timer, uint64_t period_us);

/*
 * The expiries of a periodic timer skipped because it was late, since it
 * was set or since the last call (the count restarts at 0). Any context.
 */
uint32_t timer_missed(tarn_timer_t *timer);

/* Takes a timer off the list. Returns 0; -ENOENT if it was not set (also a
 * null timer); nothing changes then. */
int timer_remove(tarn_timer_t *timer);

/* 1 if the timer is set, else 0. */
int timer_is_set(const tarn_timer_t *timer);

/*
 * Thread only: the running thread sleeps (status STATUS_SLEEPING, on no run
 * queue) for `duration_us`, or until the absolute time `when_us`; a
 * duration of 0 or a time already past returns at once. Returns 0 at the
 * deadline, -EINTR when timer_wake() ended the sleep early, -ERANGE for a
 * duration of TIMER_DURATION_LIMIT_US or more (without sleeping).
 */
int timer_sleep(uint64_t duration_us);
int timer_sleep_until(uint64_t when_us);

/*
 * Ends the sleep of thread `pid` now (also that of a thread created with
 * THREAD_CREATE_SLEEPING, which then starts). Returns 0; -ESRCH if there is
 * no such thread or it is not sleeping.
 */
int timer_wake(kernel_pid_t pid);

/*
 * Thread only (unless the mutex is free or the timeout is 0): locks `mutex`
 * as mutex_lock() does, giving up after `timeout_us`, or at the absolute
 * time `when_us`. Returns 0 holding the mutex; -ETIMEDOUT without it, and
 * the other waiters keep their places; -ERANGE as timer_sleep(). A timeout
 * of 0 (or a time past) only tries, from any context.
 */
int timer_mutex_lock(mutex_t *mutex, uint64_t timeout_us);
int timer_mutex_lock_until(mutex_t *mutex, uint64_t when_us);

#ifdef __cplusplus
}
#endif

#endif /* TIMER_H */
