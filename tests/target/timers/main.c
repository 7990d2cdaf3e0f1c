/*
 * Timers on the real port: the order of equal deadlines, callbacks that
 * re-arm themselves or remove other timers, deadlines already past,
 * periodic timers that do not drift, bad arguments, and a timer set from
 * the UART0 interrupt handler.
 */
#include <errno.h>
#include <stdint.h>
#include <stdio.h>

#include "cycle_counter.h"
#include "irq.h"
#include "lpm.h"
#include "sequence.h"
#include "timer.h"
#include "uart_probe.h"

#define MS (1000u)

static tarn_timer_t timers[6];

static void record(void *token)
{
    seq_add(token);
}

static void check_equal_deadlines(void)
{
    static const char *const tokens[] = {"a", "b", "c", "d"};
    for (int i = 0; i < 4; ++i) {
        timer_init(&timers[i], record, (void *)tokens[i]);
    }
    const uint64_t at = timer_now_us() + 10 * MS;
    timer_set_at(&timers[0], at);
    timer_set_at(&timers[1], at);
    timer_set_at(&timers[2], at);
    timer_set_at(&timers[3], at - 5 * MS);
    /* Set again: it goes behind the others due at the same time. */
    timer_set_at(&timers[1], at);
    timer_sleep(20 * MS);
    seq_print("equal deadlines, b set again");
}

static unsigned int rearms;

static void rearm_self(void *arg)
{
    (void)arg;
    rearms = rearms + 1;
    seq_add(rearms == 1 ? "r1" : rearms == 2 ? "r2" : "r3");
    if (rearms < 3) {
        timer_set(&timers[0], 2 * MS);
    }
}

static void remove_other(void *arg)
{
    seq_add("remover");
    seq_add(timer_remove((tarn_timer_t *)arg) == 0 ? "removed" : "not-removed");
}

static unsigned int periodic_runs;

static void periodic_stops_itself(void *arg)
{
    (void)arg;
    periodic_runs = periodic_runs + 1;
    seq_add("p");
    if (periodic_runs == 3) {
        seq_add(timer_remove(&timers[4]) == 0 ? "p-removed" : "p-not-removed");
    }
}

static void check_callbacks_changing_timers(void)
{
    timer_init(&timers[0], rearm_self, NULL);
    timer_init(&timers[1], remove_other, &timers[2]);
    timer_init(&timers[2], record, "victim");
    timer_init(&timers[3], record, "after");
    timer_init(&timers[4], periodic_stops_itself, NULL);
    timer_set(&timers[0], 1 * MS); /* 1, 3, 5 ms */
    timer_set(&timers[1], 6 * MS);
    timer_set(&timers[2], 7 * MS);
    timer_set(&timers[3], 8 * MS);
    timer_set_periodic(&timers[4], 9 * MS); /* 9, 18, 27 ms, then removed */
    timer_sleep(50 * MS);
    seq_print("re-arming itself, removing another, periodic removing itself");
    printf("none left set: %d %d %d %d %d\n", timer_is_set(&timers[0]), timer_is_set(&timers[1]),
           timer_is_set(&timers[2]), timer_is_set(&timers[3]), timer_is_set(&timers[4]));
}

static void check_past_deadlines(void)
{
    timer_init(&timers[0], record, "past");
    timer_init(&timers[1], record, "zero");
    timer_init(&timers[2], record, "at-zero");
    unsigned int state = irq_disable();
    timer_set_at(&timers[0], timer_now_us() - 10 * MS);
    timer_set(&timers[1], 0);
    timer_set_at(&timers[2], 0);
    seq_add("masked");
    irq_restore(state);
    seq_add("unmasked");
    seq_print("deadlines already past, set with interrupts masked");
}

/* Each expiry's tick against start + n * period, rounded up; the third
 * callback takes longer than a whole period. */
static uint64_t periodic_start;
static uint64_t periodic_ticks[10];
static unsigned int periodic_count;

static void record_tick(void *arg)
{
    (void)arg;
    if (periodic_count < 10) {
        periodic_ticks[periodic_count] = timer_now();
        periodic_count = periodic_count + 1;
    }
    if (periodic_count == 3) {
        cycle_counter_wait(64000u * 150u); /* 150 ms at 64 MHz */
    }
}

static void check_periodic_drift(uint64_t period_us)
{
    periodic_count = 0;
    timer_init(&timers[5], record_tick, NULL);
    /* Just after a tick begins, so that the timer starts in the same tick. */
    const uint64_t before = timer_now();
    while (timer_now() == before) {
    }
    periodic_start = timer_now();
    timer_set_periodic(&timers[5], period_us);
    timer_sleep(period_us * 10 + 5 * MS);
    timer_remove(&timers[5]);
    printf("periodic %lu us:", (unsigned long)period_us);
    for (unsigned int n = 0; n < periodic_count; ++n) {
        const uint64_t due = periodic_start + timer_ticks_from_us(period_us * (n + 1));
        const uint64_t at = periodic_ticks[n];
        printf(" %s", at == due ? "on-time" : at > due ? "late" : "EARLY");
    }
    printf("\n");
}

static void nothing(void *arg)
{
    (void)arg;
}

static void check_bad_input(void)
{
    tarn_timer_t t;
    tarn_timer_t no_callback = TIMER_INIT(NULL, NULL);
    printf("init(NULL) %d, init(no callback) %d\n", timer_init(NULL, nothing, NULL),
           timer_init(&t, NULL, NULL));
    timer_init(&t, nothing, NULL);
    printf("set(NULL) %d, set(no callback) %d, set_at(NULL) %d, periodic(NULL) %d\n",
           timer_set(NULL, 1), timer_set(&no_callback, 1), timer_set_at(NULL, 1),
           timer_set_periodic(NULL, 1));
    printf("periodic(0) %d, set(2^63) %d, periodic(2^63) %d\n", timer_set_periodic(&t, 0),
           timer_set(&t, TIMER_DURATION_LIMIT_US), timer_set_periodic(&t, TIMER_DURATION_LIMIT_US));
    int longest = timer_set(&t, TIMER_DURATION_LIMIT_US - 1);
    printf("set(2^63 - 1) %d, set %d\n", longest, timer_is_set(&t));
    timer_remove(&t);
    /* One call per statement: the order of a call's arguments is unspecified. */
    int first = timer_set(&t, 1000 * MS);
    int second = timer_set(&t, 2000 * MS);
    int removed = timer_remove(&t);
    int again = timer_remove(&t);
    printf("set twice %d %d, then remove %d, remove again %d, remove(NULL) %d\n", first, second,
           removed, again, timer_remove(NULL));
    timer_set(&t, 1000 * MS);
    int init_while_set = timer_init(&t, nothing, NULL);
    printf("init while set %d, still set %d\n", init_while_set, timer_is_set(&t));
    timer_remove(&t);
}

static void set_in_handler(void)
{
    seq_add("irq");
    seq_add(timer_set(&timers[0], 2 * MS) == 0 ? "set" : "not-set");
}

static void check_set_from_uart_interrupt(void)
{
    timer_init(&timers[0], record, "fired");
    uart_probe_install(set_in_handler);
    uart_probe_wait();
    seq_add("main");
    timer_sleep(5 * MS);
    seq_print("timer set in the UART0 handler");
}

int main(void)
{
    cycle_counter_start();
    check_equal_deadlines();
    check_callbacks_changing_timers();
    check_past_deadlines();
    check_periodic_drift(250 * MS);
    check_periodic_drift(100 * MS);
    check_bad_input();
    check_set_from_uart_interrupt();
    /* The clock's overflow interrupt would keep the board awake for ever:
     * the run ends with the chip switched off. */
    lpm_set(LPM_OFF);
    return 0;
}
