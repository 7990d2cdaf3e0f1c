/*
 * The watchdog on reload register 0 alone. CRV counts cycles of the
 * 32.768 kHz clock; the timeout is taken as (CRV + 1) / 32768 s, since the
 * research notes give no formula (research/storage-buses-facts.md, gaps).
 * The chip runs the watchdog on its own LFCLK source once started.
 */
#include <cerrno>
#include <cstdint>

#include "cpu.h"
#include "periph/wdt.h"

extern "C" {

int wdt_start(uint32_t timeout_ms, unsigned flags)
{
    if (NRF_WDT->RUNSTATUS != 0) {
        return -EALREADY;
    }
    if (timeout_ms == 0 || timeout_ms > WDT_TIMEOUT_MAX_MS) {
        return -EINVAL;
    }
    const uint64_t ticks = (static_cast<uint64_t>(timeout_ms) * 32768U + 999U) / 1000U;
    NRF_WDT->CRV = static_cast<uint32_t>(ticks - 1);
    NRF_WDT->RREN = 1; /* RR[0] only */
    NRF_WDT->CONFIG = ((flags & WDT_PAUSE_IN_SLEEP) != 0 ? 0 : WDT_CONFIG_SLEEP_Run) |
                      ((flags & WDT_RUN_IN_HALT) != 0 ? WDT_CONFIG_HALT_Run : 0);
    NRF_WDT->TASKS_START = 1;
    return 0;
}

void wdt_feed(void)
{
    if (NRF_WDT->RUNSTATUS != 0) {
        NRF_WDT->RR[0] = WDT_RR_RR_Reload;
    }
}

int wdt_running(void)
{
    return NRF_WDT->RUNSTATUS != 0;
}
}
