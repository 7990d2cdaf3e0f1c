/*
 * The last step of every kernel panic on Cortex-M: name the active exception,
 * stop for a debugger, then keep the chip switched off.
 */
#include <cstdio>

#include "arch/panic_arch.h"
#include "cpu.h"
#include "lpm.h"

namespace {

/* Interrupt lines print as their number, system exceptions as negative ones. */
inline void print_ipsr(void)
{
    uint32_t ipsr = __get_IPSR() & IPSR_ISR_Msk;
    if (ipsr) {
        printf("Inside isr %d\n", static_cast<int>(ipsr) - 16);
    }
}

}

extern "C" void panic_arch(void)
{
    print_ipsr();
    __BKPT(0);
    for (;;) {
        lpm_arch_set(LPM_OFF);
    }
}
