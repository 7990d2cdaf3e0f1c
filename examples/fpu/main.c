/*
 * Float work in two threads on the hard-float build. A filter thread, more
 * urgent, wakes every millisecond from a timer and runs one step of a
 * low-pass filter over a sampled sine wave; meanwhile main sums a long
 * series and is preempted at every wake-up. Both computations are first
 * run once before the other thread exists: the results under preemption
 * must have the very same bits, which they have only if no thread's FP
 * registers were disturbed by the other's.
 */
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "lpm.h"
#include "mutex.h"
#include "thread.h"
#include "timer.h"

#define FILTER_STEPS     50
#define FILTER_PERIOD_US 1000u
#define SERIES_TERMS     150000

/* Read at each use: the compiler may not fold the two runs of the series
 * into one. */
static volatile int series_terms = SERIES_TERMS;

/* Two-pole low-pass filter over a sine from its own recurrence; every step
 * keeps its state in FP registers. */
typedef struct {
    float sine, sine_before, twice_cos; /* the oscillator */
    float y1, y2;                       /* the filter's last outputs */
} filter_t;

static void filter_init(filter_t *f)
{
    f->sine = 0.0f;
    f->sine_before = -0.0627905195f; /* sin(-2 pi / 100): 100 samples a period */
    f->twice_cos = 1.99605346f;      /* 2 cos(2 pi / 100) */
    f->y1 = 0.0f;
    f->y2 = 0.0f;
}

static float filter_step(filter_t *f)
{
    const float next = f->twice_cos * f->sine - f->sine_before;
    f->sine_before = f->sine;
    f->sine = next;
    const float y = 0.0200833f * next + 1.5610181f * f->y1 - 0.6413515f * f->y2;
    f->y2 = f->y1;
    f->y1 = y;
    return y;
}

/* The sum of 1/k^2, which tends to pi^2/6. */
static float series(int terms)
{
    float sum = 0.0f;
    for (int k = terms; k >= 1; k--) {
        const float x = (float)k;
        sum += 1.0f / (x * x);
    }
    return sum;
}

static uint32_t bits(float value)
{
    uint32_t word;
    memcpy(&word, &value, sizeof(word));
    return word;
}

static const char *compare(float value, float reference)
{
    return bits(value) == bits(reference) ? "the same bits as computed alone"
                                          : "NOT the bits computed alone: FP state was disturbed";
}

static mutex_t tick = MUTEX_INIT;
static mutex_t filter_done = MUTEX_INIT;
static volatile unsigned wakeups;
static float filter_output;
static char filter_stack[THREAD_STACKSIZE_DEFAULT];

static void *filter_thread(void *arg)
{
    (void)arg;
    filter_t f;
    filter_init(&f);
    mutex_lock(&tick); /* held: the timer's unlock is the wake-up */
    for (int step = 0; step < FILTER_STEPS; step++) {
        mutex_lock(&tick);
        wakeups = wakeups + 1;
        filter_output = filter_step(&f);
    }
    mutex_unlock(&filter_done);
    return NULL;
}

static void wake_filter(void *arg)
{
    (void)arg;
    mutex_unlock(&tick); /* in the timer's interrupt */
}

int main(void)
{
    filter_t f;
    filter_init(&f);
    float filter_reference = 0.0f;
    for (int step = 0; step < FILTER_STEPS; step++) {
        filter_reference = filter_step(&f);
    }
    const float series_reference = series(series_terms);

    mutex_lock(&filter_done);
    thread_create(filter_stack, sizeof(filter_stack), THREAD_PRIORITY_MAIN - 1,
                  THREAD_CREATE_STACKTEST, filter_thread, NULL, "filter");
    static tarn_timer_t period = TIMER_INIT(wake_filter, NULL);
    timer_set_periodic(&period, FILTER_PERIOD_US);

    const float sum = series(series_terms);
    const unsigned preempted = wakeups;
    mutex_lock(&filter_done);
    timer_remove(&period);

    printf("series: sum of 1/k^2 for k = 1..%d = %.7f, preempted %u times by the filter\n",
           SERIES_TERMS, (double)sum, preempted);
    printf("        %s\n", compare(sum, series_reference));
    printf("filter: output after %d steps = %.7f, computed while main was busy\n", FILTER_STEPS,
           (double)filter_output);
    printf("        %s\n", compare(filter_output, filter_reference));
    /* The clock's overflow interrupt would keep the board awake: done. */
    lpm_set(LPM_OFF);
    return 0;
}
