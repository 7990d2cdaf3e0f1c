/*
 * Low-power modes shared by the kernel and the port. A mode is one signed
 * byte; the idle thread asks for LPM_IDLE through lpm_set().
 */
#ifndef LPM_H
#define LPM_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef int8_t lpm_mode_t;

enum lpm_mode {
    LPM_ON = 0,   /* stay fully on */
    LPM_IDLE = 1, /* sleep until the next interrupt */
    LPM_SLEEP = 2,
    LPM_POWERDOWN = 3,
    LPM_OFF = 4, /* switch the chip off */
    LPM_UNKNOWN = -1,
};

/*
 * Set by modules that want to keep the processor out of its deeper sleep
 * modes. Defined by the kernel start-up; the idle thread does not read it.
 */
extern volatile int lpm_prevent_sleep;

#ifdef __cplusplus
}
#endif

#include "arch/lpm_arch.h"

#endif /* LPM_H */
