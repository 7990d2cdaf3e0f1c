/*
 * The shell's built-in commands that ask the system rather than the shell:
 * version, reboot, with the timer module uptime, and with periph_reset_reason
 * reset (ps has its own file).
 */
#include "builtins.h"

#include <stdint.h>
#include <stdio.h>

#include "cpu.h"
#ifdef MODULE_PERIPH_RESET_REASON
#include "periph/reset_reason.h"
#endif
#ifdef MODULE_TIMER
#include "timer.h"
#endif

namespace shell {

int version(int, char **)
{
    printf("TARN %s on %s (%s)\n", TARN_VERSION, TARN_BOARD, TARN_MCU);
    return 0;
}

/* Through SYSRESETREQ, as the reset pin would: the image starts again from
 * its reset handler; RAM is not cleared. */
int reboot(int, char **)
{
    puts("rebooting");
    fflush(stdout);
    NVIC_SystemReset();
}

#ifdef MODULE_PERIPH_RESET_REASON
int reset(int, char **)
{
    char text[48];
    printf("last reset: %s\n", reset_reason_text(reset_reason(), text, sizeof(text)));
    return 0;
}
#endif

#ifdef MODULE_TIMER
/* The C library's small printf has no 64-bit conversions: split first. */
int uptime(int, char **)
{
    const uint64_t ms = timer_now_us() / 1000;
    const unsigned long s = static_cast<unsigned long>(ms / 1000);
    printf("up %lu:%02lu:%02lu.%03u\n", s / 3600, s / 60 % 60, s % 60,
           static_cast<unsigned>(ms % 1000));
    return 0;
}
#endif

}
