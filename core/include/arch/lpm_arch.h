/*
 * Contract of the low-power modes: the port's lpm_arch_set() and the
 * generic name the idle thread calls it by.
 */
#ifndef ARCH_LPM_ARCH_H
#define ARCH_LPM_ARCH_H

#include "lpm.h"

#ifdef __cplusplus
extern "C" {
#endif

/*
 * Enters `target`. LPM_IDLE sleeps until the next interrupt (or returns at
 * once if one is pending); values the chip has no use for do nothing. May
 * be called from a thread or with interrupts masked; keeps no state.
 */
lpm_mode_t lpm_arch_set(lpm_mode_t target);

static inline lpm_mode_t lpm_set(lpm_mode_t target)
{
    return lpm_arch_set(target);
}

#ifdef __cplusplus
}
#endif

#endif /* ARCH_LPM_ARCH_H */
