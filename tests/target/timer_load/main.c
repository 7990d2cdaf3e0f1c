/*
 * Periodic timers that could keep threads from running: periods below two
 * ticks are refused, the shortest period with a callback that outlasts it and
 * hundreds of timers due together still let a sleeping thread wake, and the
 * expiries a late timer skipped are counted.
 */
#include <errno.h>
#include <stdio.h>

#include "timer.h"

static void record_result(const char *what, int result)
{
    printf("%s=%d ", what, result);
}

static void nothing(void *arg)
{
    (void)arg;
}

static void check_short_periods(void)
{
    static tarn_timer_t timer = TIMER_INIT(nothing, NULL);
    static const unsigned periods[] = {10, 27, 29, 31, 61, TIMER_PERIOD_MIN_US};
    for (unsigned i = 0; i < sizeof(periods) / sizeof(periods[0]); i++) {
        char what[16];
        snprintf(what, sizeof(what), "%u", periods[i]);
        record_result(what, timer_set_periodic(&timer, periods[i]));
    }
    record_result("sleep", timer_sleep(2000));
    timer_remove(&timer);
    printf("\nperiods: EINVAL=%d\n", -EINVAL);
}

static unsigned slow_runs;

/* Three ticks of work in a period of two. */
static void slow(void *arg)
{
    (void)arg;
    slow_runs++;
    const uint64_t until = timer_now() + 3;
    while (timer_now() < until) {
    }
}

static void check_callback_longer_than_period(void)
{
    static tarn_timer_t timer = TIMER_INIT(slow, NULL);
    timer_set_periodic(&timer, TIMER_PERIOD_MIN_US);
    record_result("sleep", timer_sleep(5000));
    timer_remove(&timer);
    const uint32_t missed = timer_missed(&timer);
    printf("ran %s, missed %s\n", slow_runs > 10 ? "often" : "rarely",
           missed > slow_runs ? "more" : "fewer");
}

/* Near what the core serves at two ticks each on the nRF52840 DK: with
 * 300, every pass outlasts the period and the main thread never runs again. */
#define MANY 250
static tarn_timer_t many[MANY];
static unsigned many_runs;

static void count(void *arg)
{
    (void)arg;
    many_runs++;
}

static void check_many_due_together(void)
{
    for (unsigned i = 0; i < MANY; i++) {
        timer_init(&many[i], count, NULL);
        timer_set_periodic(&many[i], TIMER_PERIOD_MIN_US);
    }
    record_result("sleep", timer_sleep(3000));
    for (unsigned i = 0; i < MANY; i++) {
        timer_remove(&many[i]);
    }
    printf("%u periodic timers of two ticks: %s\n", MANY,
           many_runs >= MANY ? "all ran" : "some never ran");
}

int main(void)
{
    check_short_periods();
    check_callback_longer_than_period();
    check_many_due_together();
    puts("timer_load: done");
    return 0;
}
