/*
 * A thread ending with timers set in its stack area, a periodic one and a
 * one-shot that main's periodic timer re-arms while the thread exists, with
 * the RTC's compare event raised anywhere in its end: neither may run once
 * it has ended, and main's own timers run as set. The ended thread's area
 * is scribbled over at once, as a later thread's stack would be. The timer
 * keeps the board busy: the run ends at "done".
 */
#include <stdio.h>
#include <string.h>

#include "sched.h"
#include "thread.h"
#include "timer.h"

static char ender_stack[1024];
static volatile int ended;
static kernel_pid_t ender_pid = KERNEL_PID_UNDEF;
static volatile unsigned ran_after_end, ender_runs;
static volatile unsigned periodic_runs, shot_runs;
static tarn_timer_t periodic, shot;

static void ender_timer(void* arg) {
    (void)arg;
    ender_runs = ender_runs + 1;
    if (ended) {
        ran_after_end = ran_after_end + 1;
    }
}

static void count(void* arg) {
    volatile unsigned* runs = arg;
    *runs = *runs + 1;
}

/* Halfway up its area: above the stack guard, below anything it runs. */
static tarn_timer_t* ender_timers(void) {
    return (tarn_timer_t*)(((uintptr_t)ender_stack + sizeof(ender_stack) / 2) & ~(uintptr_t)7);
}

static void count_and_rearm(void* arg) {
    count(arg);
    if (ender_pid != KERNEL_PID_UNDEF && sched_threads[ender_pid] != NULL) {
        timer_set(&ender_timers()[1], 1000);
    }
}

static void* ender(void* arg) {
    (void)arg;
    tarn_timer_t* own = ender_timers();
    timer_init(&own[0], ender_timer, NULL);
    timer_init(&own[1], ender_timer, NULL);
    timer_set_periodic(&own[0], TIMER_PERIOD_MIN_US);
    timer_set(&own[1], 300);
    timer_sleep(250);
    return NULL;
}

int main(void) {
    timer_init(&periodic, count_and_rearm, (void*)&periodic_runs);
    timer_init(&shot, count, (void*)&shot_runs);
    timer_set_periodic(&periodic, TIMER_PERIOD_MIN_US);
    timer_set(&shot, 1000);
    const uint64_t start = timer_now_us();
    /* More urgent: it runs, sleeps, and ends once it wakes. */
    ender_pid = thread_create(ender_stack, sizeof(ender_stack), THREAD_PRIORITY_MAIN - 1, 0, ender, NULL, "ender");
    while (sched_threads[ender_pid] != NULL) {
        timer_sleep(50);
    }
    ended = 1;
    const unsigned gone = !timer_is_set(&ender_timers()[0]) + !timer_is_set(&ender_timers()[1]);
    memset(ender_stack, 0xA5, sizeof(ender_stack));
    timer_sleep_until(start + 2000);
    timer_remove(&periodic);
    /* Runs and the expiries that came while a pass was due, together. */
    const unsigned expiries = periodic_runs + timer_missed(&periodic);
    printf("thread_end: %u of 2 gone, ran %s, after its end %u; main's periodic %s, shot %u\ndone\n", gone,
           ender_runs > 0 ? "before" : "never", ran_after_end,
           expiries >= 30 && expiries <= 33 ? "on its grid" : "off its grid", shot_runs);
    return 0;
}
