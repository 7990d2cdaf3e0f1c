/*
 * Why the chip last reset (module periph_reset_reason): read once at boot,
 * before main, and cleared in the chip so that the next boot reports only
 * its own cause. Several causes may be set at once.
 */
#ifndef PERIPH_RESET_REASON_H
#define PERIPH_RESET_REASON_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
    RESET_REASON_PIN = 1 << 0, /* the reset pin */
    RESET_REASON_WATCHDOG = 1 << 1,
    RESET_REASON_SOFTWARE = 1 << 2, /* a system reset request */
    RESET_REASON_LOCKUP = 1 << 3,   /* the core locked up */
    RESET_REASON_WAKEUP = 1 << 4,   /* woken from System OFF */
};

/* The causes of the reset that started this boot; 0 after power-on. */
unsigned reset_reason(void);

/* Writes the causes as words separated by ", " ("power-on" for none) into
 * `buf` of `size` bytes, NUL-terminated and cut to fit; returns `buf`. */
const char *reset_reason_text(unsigned reasons, char *buf, unsigned size);

/* Called by auto_init: reads and clears the chip's record. */
void reset_reason_init(void);

#ifdef __cplusplus
}
#endif

#endif /* PERIPH_RESET_REASON_H */
