/*
 * The watchdog (module periph_wdt): once started it cannot be stopped, and
 * resets the chip unless it is fed within its timeout; the next boot's
 * reset_reason() then says RESET_REASON_WATCHDOG.
 */
#ifndef PERIPH_WDT_H
#define PERIPH_WDT_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* wdt_start() flags. By default the watchdog runs while the CPU sleeps (a
 * thread that hangs asleep is caught too) and pauses while a debugger
 * halts the CPU. */
enum {
    WDT_PAUSE_IN_SLEEP = 1 << 0,
    WDT_RUN_IN_HALT = 1 << 1,
};

/* The longest timeout: the 32-bit counter at 32.768 kHz. */
#define WDT_TIMEOUT_MAX_MS (131072000UL)

/*
 * Starts the watchdog with `timeout_ms` (1 to WDT_TIMEOUT_MAX_MS) and the
 * flags above. Returns 0, -EINVAL for a timeout out of range, -EALREADY
 * when it runs already (its timeout and flags then stay as they were).
 */
int wdt_start(uint32_t timeout_ms, unsigned flags);

/* Restarts the timeout; does nothing while the watchdog is not running.
 * Safe from any context. */
void wdt_feed(void);

/* 1 while the watchdog runs (from wdt_start() until the chip resets). */
int wdt_running(void);

#ifdef __cplusplus
}
#endif

#endif /* PERIPH_WDT_H */
