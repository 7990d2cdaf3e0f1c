/*
 * Threads that end among many pending timers without losing console input,
 * and periodic timers that could keep threads from running: periods below two
 * ticks are refused, and the shortest period with a callback that outlasts
 * it, timers due at every tick, and hundreds or a thousand due together
 * still let a sleeping thread wake and print; the expiries a late timer
 * skipped are counted.
 */
#include <errno.h>
#include <stdio.h>

#include "thread.h"
#include "timer.h"
#include "uart_stdio.h"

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

/* Four of the shortest period, set a tick apart: some timer is due at every
 * tick, and each pass is short, but the port's compare cannot be set for
 * the very next tick. */
static void check_due_every_tick(void)
{
    static tarn_timer_t staggered[4];
    for (unsigned i = 0; i < 4; i++) {
        timer_init(&staggered[i], nothing, NULL);
        const uint64_t tick = timer_now();
        while (timer_now() == tick) {
        }
        timer_set_periodic(&staggered[i], TIMER_PERIOD_MIN_US);
    }
    record_result("sleep", timer_sleep(3000));
    for (unsigned i = 0; i < 4; i++) {
        timer_remove(&staggered[i]);
    }
    printf("four periodic timers a tick apart\n");
}

/* A pass over 300 two-tick timers takes longer than their period, and one
 * over 1,000 (about what fits in the smaller chip's RAM beside the rest)
 * hundreds of times longer. */
#define MANY  300
#define HEAVY 1000
static tarn_timer_t many[HEAVY];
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

/* Set first for a later start, so that setting them all takes the main
 * thread no time under load: at its first run each turns to the shortest
 * period, and they run until the main thread, woken and printing among
 * them, asks them to stop: each then takes itself off at its next run. */
#define HEAVY_START_US 200000
static unsigned char heavy_ran[HEAVY];
static volatile int heavy_stop;

static void run_until_stopped(void *arg)
{
    tarn_timer_t *timer = arg;
    if (!heavy_ran[timer - many]) {
        heavy_ran[timer - many] = 1;
        timer_set_periodic(timer, TIMER_PERIOD_MIN_US);
    }
    if (heavy_stop) {
        timer_remove(timer);
    }
}

static unsigned heavy_set(void)
{
    unsigned set = 0;
    for (unsigned i = 0; i < HEAVY; i++) {
        set += timer_is_set(&many[i]);
    }
    return set;
}

static void check_heavy_load(void)
{
    for (unsigned i = 0; i < HEAVY; i++) {
        timer_init(&many[i], run_until_stopped, &many[i]);
        timer_set_periodic(&many[i], HEAVY_START_US);
    }
    record_result("sleep", timer_sleep(2 * HEAVY_START_US));
    printf("main prints among %u timers due together\n", HEAVY);
    heavy_stop = 1;
    while (heavy_set() != 0) {
        timer_sleep(10000);
    }
    unsigned ran = 0;
    uint32_t missed = 0;
    for (unsigned i = 0; i < HEAVY; i++) {
        ran += heavy_ran[i];
        missed += timer_missed(&many[i]);
    }
    printf("%u ran, missed %s\n", ran, missed > HEAVY ? "counted" : "none");
}

/* Threads that end, each with a timer left set halfway up its stack area,
 * while console bytes stream in at 115,200 baud and 1,000 other timers are
 * pending: an end that kept interrupts masked for longer than the UART's
 * six-byte FIFO lasts would lose bytes. */
#define STREAM 200
static char ender_stack[1024];

static void *end_with_a_timer_set(void *arg)
{
    (void)arg;
    tarn_timer_t *own =
        (tarn_timer_t *)(((uintptr_t)ender_stack + sizeof(ender_stack) / 2) & ~(uintptr_t)7);
    timer_init(own, nothing, NULL);
    timer_set(own, 1000000);
    return NULL;
}

static void check_thread_ends_among_many(void)
{
    for (unsigned i = 0; i < HEAVY; i++) {
        timer_init(&many[i], nothing, NULL);
        timer_set(&many[i], 1000000 + i);
    }
    char bytes[UART_STDIO_RX_BUFSIZE];
    int received = uart_stdio_read(bytes, 1);
    const uint64_t until = timer_now_us() + 100000;
    while (received < STREAM && timer_now_us() < until) {
        thread_create(ender_stack, sizeof(ender_stack), THREAD_PRIORITY_MAIN - 1, 0,
                      end_with_a_timer_set, NULL, "ender");
        const int got = uart_stdio_read_timeout(bytes, sizeof(bytes), 0);
        received += got > 0 ? got : 0;
    }
    for (unsigned i = 0; i < HEAVY; i++) {
        timer_remove(&many[i]);
    }
    printf("thread ends among %u pending timers: %d of %d bytes received\n", HEAVY, received,
           STREAM);
}

int main(void)
{
    check_thread_ends_among_many();
    check_short_periods();
    check_callback_longer_than_period();
    check_due_every_tick();
    check_many_due_together();
    check_heavy_load();
    puts("timer_load: done");
    return 0;
}
