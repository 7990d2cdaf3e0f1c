/*
 * The core's cycle counter, for tests that must tell "returned at once" from
 * "waited" or wait a fixed time with interrupts running.
 */
#ifndef CYCLE_COUNTER_H
#define CYCLE_COUNTER_H

#include "probe_registers.h"

/* Starts the counter; tracing must be enabled for it to count. */
static inline void cycle_counter_start(void)
{
    CORE_DEBUG_DEMCR = CORE_DEBUG_DEMCR | DEMCR_TRCENA;
    DWT_CTRL = DWT_CTRL | DWT_CTRL_CYCCNTENA;
}

static inline uint32_t cycle_counter_now(void)
{
    return DWT_CYCCNT;
}

/* Busy-waits `cycles` core cycles; interrupts keep being served. */
static inline void cycle_counter_wait(uint32_t cycles)
{
    uint32_t start = DWT_CYCCNT;
    while (DWT_CYCCNT - start < cycles) {
    }
}

#endif /* CYCLE_COUNTER_H */
