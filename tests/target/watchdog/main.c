/*
 * The watchdog across a reset it causes. First boot (power-on): refused
 * arguments, a 50 ms watchdog fed every 20 ms for 200 ms, then left alone
 * until it resets the chip. Second boot: the reason, by function and by the
 * shell's command, and a watchdog that the reset stopped; then a system
 * reset request, which the third boot reports as a software reset.
 */
#include <errno.h>
#include <stdio.h>

#include "cpu.h"
#include "lpm.h"
#include "periph/reset_reason.h"
#include "periph/wdt.h"
#include "shell.h"
#include "timer.h"

static void first_boot(void)
{
    printf("wdt_start(0): %d\n", wdt_start(0, 0));
    printf("wdt_start(max + 1): %d\n", wdt_start(WDT_TIMEOUT_MAX_MS + 1, 0));
    printf("running before start: %d\n", wdt_running());
    printf("wdt_start(50): %d\n", wdt_start(50, 0));
    printf("wdt_start(50) again: %d (EALREADY %d)\n", wdt_start(50, 0), -EALREADY);
    printf("running: %d, CONFIG %lu (runs asleep), CRV %lu\n", wdt_running(),
           (unsigned long)NRF_WDT->CONFIG, (unsigned long)NRF_WDT->CRV);
    for (unsigned ms = 20; ms <= 200; ms += 20) {
        timer_sleep(20000);
        wdt_feed();
    }
    puts("fed for 200 ms: still running");
    /* Asleep: the watchdog runs while the CPU sleeps by default. */
    timer_sleep(1000000);
    puts("not reset after 1 s: the watchdog failed");
}

int main(void)
{
    char text[48];
    printf("boot with reason: %s\n", reset_reason_text(reset_reason(), text, sizeof(text)));
    if (reset_reason() == 0) {
        first_boot();
        lpm_set(LPM_OFF);
    }
    char line[] = "reset";
    shell_run_line(NULL, line);
    if (reset_reason() & RESET_REASON_WATCHDOG) {
        printf("after the watchdog's reset, running: %d\n", wdt_running());
        char text2[48];
        printf("text of every reason: %s\n", reset_reason_text(0x1F, text2, sizeof(text2)));
        printf("cut to 8 bytes: '%s'\n",
               reset_reason_text(RESET_REASON_WATCHDOG | RESET_REASON_PIN, text2, 8));
        puts("system reset request");
        fflush(stdout);
        NVIC_SystemReset();
    }
    lpm_set(LPM_OFF);
    return 0;
}
