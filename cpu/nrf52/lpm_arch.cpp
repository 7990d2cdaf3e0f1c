/*
 * Low-power modes of the nRF52832: the three sleep modes all wait for an
 * interrupt; LPM_OFF enters System OFF, from which only a reset wakes.
 */
#include "arch/lpm_arch.h"
#include "cpu.h"

extern "C" lpm_mode_t lpm_arch_set(lpm_mode_t target)
{
    switch (target) {
    case LPM_IDLE:
    case LPM_SLEEP:
    case LPM_POWERDOWN:
        __DSB();
        __WFI();
        break;
    case LPM_OFF:
        /* Under a debugger System OFF is only emulated and execution goes on. */
        NRF_POWER->SYSTEMOFF = POWER_SYSTEMOFF_SYSTEMOFF_Enter;
        break;
    default:
        break;
    }
    return LPM_ON;
}
