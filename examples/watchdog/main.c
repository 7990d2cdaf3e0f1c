/*
 * Watchdog: the first boot starts the watchdog with a 500 ms timeout and a
 * thread that feeds it every 100 ms, five times, then stops as a hung
 * thread would. Half a second later the watchdog resets the chip; the next
 * boot reports why, leaves the watchdog off and powers the chip down.
 */
#include <stdio.h>

#include "lpm.h"
#include "periph/reset_reason.h"
#include "periph/wdt.h"
#include "thread.h"
#include "timer.h"

#define TIMEOUT_MS     (500u)
#define FEED_PERIOD_US (100000u)
#define FEEDS          (5u)

static char feeder_stack[THREAD_STACKSIZE_DEFAULT];

static void *feeder(void *arg)
{
    (void)arg;
    for (unsigned i = 1; i <= FEEDS; i++) {
        timer_sleep(FEED_PERIOD_US);
        wdt_feed();
        printf("fed %u\n", i);
    }
    puts("feeder: stopped feeding");
    return NULL;
}

int main(void)
{
    char text[48];
    const unsigned reason = reset_reason();
    printf("last reset: %s\n", reset_reason_text(reason, text, sizeof(text)));
    if (reason & RESET_REASON_WATCHDOG) {
        puts("the watchdog reset the chip: not starting it again, powering off");
        lpm_set(LPM_OFF);
    }
    if (wdt_start(TIMEOUT_MS, 0) != 0) {
        puts("wdt_start failed");
        return 1;
    }
    printf("watchdog started: %u ms\n", TIMEOUT_MS);
    thread_create(feeder_stack, sizeof(feeder_stack), THREAD_PRIORITY_MAIN - 1, 0, feeder, NULL,
                  "feeder");
    return 0;
}
