/*
 * Blinky: LED1 toggles every 500 ms from the main thread, which sleeps until
 * its next period; LED2 toggles every 250 ms from a periodic timer's
 * callback; and once a second the console shows the uptime. Between those
 * moments every thread waits and the chip sleeps.
 */
#include <stdint.h>
#include <stdio.h>

#include "board.h"
#include "irq.h"
#include "timer.h"

#define LED1_PERIOD_US (500000u)
#define LED2_PERIOD_US (250000u)

static void toggle_led2(void *arg)
{
    (void)arg;
    LED1_TOGGLE; /* the board's second LED, LED2 on the DK's silkscreen */
}

int main(void)
{
    /* Both LEDs keep time from the clock's start: the timer is started on a
     * period boundary, the thread counts its periods from 0, and neither
     * drifts. */
    uint64_t next_us = LED2_PERIOD_US;
    timer_sleep_until(next_us);
    static tarn_timer_t led2_timer;
    timer_init(&led2_timer, toggle_led2, NULL);
    timer_set_periodic(&led2_timer, LED2_PERIOD_US);

    next_us = 0;
    for (;;) {
        next_us += LED1_PERIOD_US;
        timer_sleep_until(next_us);
        /* The toggle reads and writes OUT, which the timer's callback also
         * writes: not in the middle of it. */
        unsigned int state = irq_disable();
        LED0_TOGGLE;
        irq_restore(state);
        if (next_us % 1000000u == 0) {
            const uint64_t now_ms = timer_now_us() / 1000u;
            printf("uptime %lu.%03lu\n", (unsigned long)(now_ms / 1000u),
                   (unsigned long)(now_ms % 1000u));
        }
    }
    return 0;
}
