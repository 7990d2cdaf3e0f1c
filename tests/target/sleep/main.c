/*
 * Thread sleeps and timed waits on the real port: wake-up accuracy, the
 * sleeping status, early wake-ups, a drift-free periodic loop, mutex
 * timeouts both ways, console reads with a timeout, the clock across the
 * 24-bit counter's wrap at 512 s, and last a sleep in an interrupt handler,
 * which halts the system.
 */
#include <errno.h>
#include <stdint.h>
#include <stdio.h>

#include "mutex.h"
#include "sched.h"
#include "sequence.h"
#include "thread.h"
#include "timer.h"
#include "uart_stdio.h"

#define MS     (1000u)
#define SECOND (1000000u)

/* Each slot is handed out again by later calls to start(), so the thread that used it must have
   ended first; a sleeping or blocked thread still lives on its slot. */
static char stacks[2][768];

static kernel_pid_t start(int slot, uint8_t priority, int flags, thread_task_func_t task, void *arg)
{
    /* Both priorities used below main's 7 are more urgent, so unless it is created sleeping, the
       new thread runs until it blocks or ends before this call returns. */
    return thread_create(stacks[slot], sizeof(stacks[slot]), (char)priority, flags, task, arg, "t");
}

/* Each wake-up must come in the tick its deadline falls in (rounded up):
 * never early, less than one tick (30.5 us) late. */
static void check_accuracy(void)
{
    static const uint32_t durations[] = {31, 61, 100, 1000, 12345, 100000, 999999, 2000000};
    unsigned int on_tick = 0, relative_ok = 0;
    for (unsigned int i = 0; i < sizeof(durations) / sizeof(durations[0]); ++i) {
        const uint64_t deadline_us = timer_now_us() + durations[i];
        timer_sleep_until(deadline_us);
        const uint64_t woke = timer_now();
        on_tick += woke == timer_ticks_from_us(deadline_us);
        if (woke != timer_ticks_from_us(deadline_us)) {
            printf("sleep_until %lu us woke at tick %lu, due %lu\n", (unsigned long)durations[i],
                   (unsigned long)woke, (unsigned long)timer_ticks_from_us(deadline_us));
        }
        /* Relative: counted from the tick in progress. */
        const uint64_t before = timer_now();
        timer_sleep(durations[i]);
        const uint64_t slept = timer_now() - before;
        const uint64_t expected = timer_ticks_from_us(durations[i]);
        relative_ok += slept == expected || slept == expected + 1;
    }
    printf("sleep_until on its deadline's tick: %u of 8; sleep within a tick: %u of 8\n", on_tick,
           relative_ok);
}

static void check_periodic_loop(void)
{
    uint64_t next = timer_now_us();
    unsigned int on_tick = 0;
    for (int n = 0; n < 20; ++n) {
        /* The deadline advances from the previous deadline, not from the wake-up time, so lateness
           never accumulates. Rounding each period up to 3278 ticks instead would be about 19 ticks
           off after 20 rounds. */
        next += 100 * MS + 7; /* 3277.03 ticks: rounding would drift */
        timer_sleep_until(next);
        on_tick += timer_now() == timer_ticks_from_us(next);
    }
    printf("loop on sleep_until: %u of 20 wake-ups on their tick\n", on_tick);
}

static volatile int sleep_result = 99;

static void *sleeper(void *arg)
{
    /* The duration travels in the pointer value itself, so no argument object has to outlive the
       caller. */
    sleep_result = timer_sleep((uint32_t)(uintptr_t)arg);
    seq_add(sleep_result == -EINTR ? "woken-early" : sleep_result == 0 ? "slept" : "?");
    return NULL;
}

static void *started(void *arg)
{
    (void)arg;
    seq_add("started");
    return NULL;
}

static void check_status_and_wake(void)
{
    kernel_pid_t pid = start(0, 5, 0, sleeper, (void *)(uintptr_t)SECOND);
    const thread_t *t = (const thread_t *)sched_threads[pid];
    printf("sleeping: status %d, its run queue empty %d\n", t->status,
           sched_runqueues[5].next == NULL);
    printf("wake main (not sleeping) %d, wake 0 %d, wake 33 %d, wake an unused pid %d\n",
           timer_wake(sched_active_pid), timer_wake(0), timer_wake(KERNEL_PID_LAST + 1),
           timer_wake(KERNEL_PID_LAST));
    timer_sleep(10 * MS);
    seq_add("wake");
    seq_add(timer_wake(pid) == 0 ? "0" : "?");
    seq_add(timer_wake(pid) == -ESRCH ? "again-esrch" : "?");
    seq_print("woken early");

    pid = start(0, 5, THREAD_CREATE_SLEEPING, started, NULL);
    seq_add("created");
    seq_add(timer_wake(pid) == 0 ? "0" : "?");
    seq_print("created sleeping, then woken");

    pid = start(0, 5, 0, sleeper, (void *)(uintptr_t)(5 * MS));
    timer_sleep(10 * MS);
    seq_print("sleeping 5 ms undisturbed");
    const int zero = timer_sleep(0);
    const int huge = timer_sleep(TIMER_DURATION_LIMIT_US);
    const int past = timer_sleep_until(timer_now_us() - 1);
    printf("sleep(0) %d, sleep(2^63) %d, sleep_until(past) %d\n", zero, huge, past);
}

static mutex_t m = MUTEX_INIT;
/* Holds the ticks spent waiting, not a point in time. It takes two words on this 32-bit core, so
   main reads it only after sleeping past the waiter's timeout. */
static volatile uint64_t gave_up_at;

static void *timed_waiter(void *arg)
{
    const uint32_t timeout = (uint32_t)(uintptr_t)arg;
    const uint64_t from = timer_now();
    const int r = timer_mutex_lock(&m, timeout);
    gave_up_at = timer_now() - from;
    seq_add(r == 0 ? "acquired" : r == -ETIMEDOUT ? "timed-out" : "?");
    /* After a timeout the mutex still belongs to main, and unlocking here would release main's
       lock. */
    if (r == 0) {
        mutex_unlock(&m);
    }
    return NULL;
}

static void *plain_waiter(void *arg)
{
    (void)arg;
    mutex_lock(&m);
    seq_add("plain-acquired");
    mutex_unlock(&m);
    return NULL;
}

static void check_mutex_timeouts(void)
{
    /* Timed out, with a plain waiter queued behind that still gets it. */
    mutex_lock(&m);
    /* Both waiters outrank main and queue up before it sleeps. The first gives up at 10 ms, inside
       main's 20 ms, so the later unlock has only the plain waiter to serve. */
    start(0, 4, 0, timed_waiter, (void *)(uintptr_t)(10 * MS));
    start(1, 6, 0, plain_waiter, NULL);
    timer_sleep(20 * MS);
    seq_add("unlock");
    mutex_unlock(&m);
    timer_sleep(1 * MS);
    seq_print("mutex timeout expires");
    printf("gave up after %lu ticks (10 ms is %lu)\n", (unsigned long)gave_up_at,
           (unsigned long)timer_ticks_from_us(10 * MS));

    /* Acquired two ticks before the deadline. */
    mutex_lock(&m);
    const uint64_t from = timer_now();
    start(0, 4, 0, timed_waiter, (void *)(uintptr_t)(10 * MS));
    /* 10 ms rounds up to 328 ticks, so main wakes at `from` + 326 and unlocks while the waiter's
       timeout is still pending. */
    timer_sleep_until(timer_us_from_ticks(from + timer_ticks_from_us(10 * MS) - 2));
    seq_add("unlock");
    mutex_unlock(&m);
    /* Sleeping well past the old deadline gives a timeout left armed after the acquisition time to
       show its effect. */
    timer_sleep(20 * MS);
    seq_print("mutex unlocked just before the timeout");

    mutex_lock(&m);
    /* Main already owns the mutex, so a lock without a timeout would block it for good. The failed
       attempt adds no ownership, and one unlock is enough. */
    const int on_locked = timer_mutex_lock(&m, 0);
    mutex_unlock(&m);
    const int on_free = timer_mutex_lock(&m, 0);
    mutex_unlock(&m);
    printf("timeout 0: locked %d, free %d\n", on_locked, on_free);
}

/* The input script sends "k" 1 s after the start and "ab" 0.5 s later. */
static void check_console_timeouts(void)
{
    char buf[8] = {0};
    uint64_t from = timer_now();
    int r = uart_stdio_read_timeout(buf, sizeof(buf), 50 * MS);
    const uint64_t waited = timer_now() - from;
    printf("console read, nothing sent: %d after the timeout's ticks %d\n", r,
           waited == timer_ticks_from_us(50 * MS) || waited == timer_ticks_from_us(50 * MS) + 1);
    r = uart_stdio_read_timeout(buf, sizeof(buf), 5 * SECOND);
    printf("console read, a byte in time: %d '%c' at %lu ms\n", r, buf[0],
           (unsigned long)(timer_now_us() / MS));
    r = uart_stdio_read_timeout(buf, sizeof(buf), 0);
    printf("console read, timeout 0 and nothing there: %d\n", r);
    timer_sleep_until(2 * SECOND);
    r = uart_stdio_read_timeout(buf, sizeof(buf), 0);
    printf("console read, timeout 0 with bytes there: %d \"%.2s\"\n", r, buf);
    printf("console read, count 0: %d, timeout 2^63: %d\n", uart_stdio_read_timeout(buf, 0, 1),
           uart_stdio_read_timeout(buf, 1, TIMER_DURATION_LIMIT_US));
}

/* The counter wraps at 2^24 ticks, 512 s after the service started. */
static tarn_timer_t across[3];
/* Zero means not fired; it cannot pass for a valid result, since every expected tick is at least
   2^24. */
static uint64_t fired_at[3];

static void note_tick(void *arg)
{
    fired_at[(uintptr_t)arg] = timer_now();
}

static void check_wrap(void)
{
    const uint64_t wrap = UINT64_C(1) << 24;
    timer_sleep_until(timer_us_from_ticks(wrap) - 2 * SECOND);
    static const uint64_t offsets[3] = {0, 1, 32768 * 3 + 5}; /* ticks past the wrap */
    for (uintptr_t i = 0; i < 3; ++i) {
        timer_init(&across[i], note_tick, (void *)i);
        timer_set_at(&across[i], timer_us_from_ticks(wrap + offsets[i]));
    }
    timer_sleep_until(timer_us_from_ticks(wrap) - 10 * MS);
    /* Spin through the wrap, watching the clock never go back. */
    uint64_t last = timer_now(), backwards = 0, reads = 0;
    while (last < wrap + 100) {
        const uint64_t now = timer_now();
        backwards += now < last;
        last = now;
        reads = reads + 1;
    }
    timer_sleep(4 * SECOND);
    printf("across the wrap: read %s times, backwards %lu times; now %lu s\n",
           reads > 1000 ? "thousands of" : "few", (unsigned long)backwards,
           (unsigned long)(timer_now_us() / SECOND));
    /* The one a tick after the wrap's falls in the tick after that pass:
     * it waits for the next pass, a tick later. */
    static const uint64_t lateness[3] = {0, 1, 0};
    for (int i = 0; i < 3; ++i) {
        printf("timer at wrap + %lu ticks fired %s\n", (unsigned long)offsets[i],
               fired_at[i] == wrap + offsets[i] + lateness[i] ? "as due" : "off its tick");
    }
}

static void sleep_in_handler(void *arg)
{
    (void)arg;
    timer_sleep(1 * MS);
}

int main(void)
{
    /* Must run first, because the scripted bytes and the 2 s deadline count from the start. */
    check_console_timeouts();
    check_accuracy();
    check_periodic_loop();
    check_status_and_wake();
    check_mutex_timeouts();
    check_wrap();
    static tarn_timer_t bad = TIMER_INIT(sleep_in_handler, NULL);
    /* Fires while main sleeps, and must stay last because the handler's sleep halts the system. */
    timer_set(&bad, 1 * MS);
    timer_sleep(10 * MS);
    puts("not reached");
    return 0;
}
