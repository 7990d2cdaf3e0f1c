/*
 * The reset reason: POWER.RESETREAS accumulates the causes of every reset
 * until written back, so boot takes it once and clears it.
 */
#include <cstdio>
#include <cstring>

#include "cpu.h"
#include "periph/reset_reason.h"

namespace {

unsigned reasons;

struct cause {
    uint32_t chip_bit;
    unsigned reason;
    const char *name;
};

constexpr cause causes[] = {
    {POWER_RESETREAS_RESETPIN_Msk, RESET_REASON_PIN, "pin"},
    {POWER_RESETREAS_DOG_Msk, RESET_REASON_WATCHDOG, "watchdog"},
    {POWER_RESETREAS_SREQ_Msk, RESET_REASON_SOFTWARE, "software"},
    {POWER_RESETREAS_LOCKUP_Msk, RESET_REASON_LOCKUP, "lockup"},
    {POWER_RESETREAS_OFF_Msk, RESET_REASON_WAKEUP, "wake-up"},
};

}

extern "C" {

void reset_reason_init(void)
{
    const uint32_t chip = NRF_POWER->RESETREAS;
    NRF_POWER->RESETREAS = chip; /* write 1 to clear */
    reasons = 0;
    // Chip bits without a row in the table are dropped; if no row matches, `reasons` stays 0,
    // which reset_reason_text turns into "power-on".
    for (const cause &c : causes) {
        if ((chip & c.chip_bit) != 0) {
            reasons = reasons | c.reason;
        }
    }
}

unsigned reset_reason(void)
{
    return reasons;
}

// Names come in table order, not bit order: pin and watchdog together give "pin, watchdog".
const char *reset_reason_text(unsigned set, char *buf, unsigned size)
{
    // Not even the terminator would fit, so `buf` is left untouched.
    if (size == 0) {
        return buf;
    }
    buf[0] = '\0';
    for (const cause &c : causes) {
        if ((set & c.reason) != 0) {
            const size_t used = strlen(buf);
            // snprintf cuts and terminates, so `used` stays below `size` and the remaining space
            // never reaches 0: with a `size` of 8, "pin, watchdog" ends as "pin, wa".
            snprintf(buf + used, size - used, "%s%s", used != 0 ? ", " : "", c.name);
        }
    }
    if (buf[0] == '\0') {
        snprintf(buf, size, "power-on");
    }
    return buf;
}
}
