/*
 * The timer service's costs: SLEEPS sleeps of 10 ms (the timer interrupt to
 * the woken thread), then SETS settings of a timer that goes last, and ENDS
 * ends of a thread that returns with a timer set in its stack, with 1, 100
 * and 1000 other timers pending. The run ends in System OFF.
 */
#include <stdint.h>
#include <stdio.h>

#include "lpm.h"
#include "thread.h"
#include "timer.h"

#define SLEEPS 1000
#define SETS   200
#define ENDS   20
#define SECOND UINT64_C(1000000)

static tarn_timer_t pending[1000];
static tarn_timer_t measured;

static void nothing(void *arg)
{
    (void)arg;
}

static char ender_stack[1024];

/* Leaves a timer set halfway up its stack area: above the stack guard,
 * below anything it runs. */
static void *end_with_a_timer_set(void *arg)
{
    (void)arg;
    tarn_timer_t *own =
        (tarn_timer_t *)(((uintptr_t)ender_stack + sizeof(ender_stack) / 2) & ~(uintptr_t)7);
    timer_init(own, nothing, NULL);
    timer_set_at(own, 3000 * SECOND); /* not timer_set: not measured */
    return NULL;
}

int main(void)
{
    for (int i = 0; i < SLEEPS; i++) {
        timer_sleep(10000);
    }
    static const unsigned int counts[] = {1, 100, 1000};
    timer_init(&measured, nothing, NULL);
    for (unsigned int c = 0; c < 3; c++) {
        for (unsigned int i = 0; i < counts[c]; i++) {
            timer_init(&pending[i], nothing, NULL);
            timer_set_at(&pending[i], 1000 * SECOND + i); /* not timer_set: not measured */
        }
        for (int k = 0; k < SETS; k++) {
            timer_set(&measured, 2000 * SECOND);
            timer_remove(&measured);
        }
        /* More urgent than main: it runs and ends before thread_create returns. */
        for (int k = 0; k < ENDS; k++) {
            thread_create(ender_stack, sizeof(ender_stack), THREAD_PRIORITY_MAIN - 1, 0,
                          end_with_a_timer_set, NULL, "ender");
        }
        for (unsigned int i = 0; i < counts[c]; i++) {
            timer_remove(&pending[i]);
        }
    }
    puts("bench-timer: done");
    lpm_set(LPM_OFF);
    return 0;
}
