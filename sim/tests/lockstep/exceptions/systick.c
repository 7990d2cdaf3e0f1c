// SysTick counting down from its reload value, interrupting and waking WFI.
// Tick arrival follows the host clock on QEMU, so only the output is compared.
#include "events.h"

static volatile unsigned ticks;

void SysTick_Handler(void) { ticks = ticks + 1; }

int main(void) {
    SYST_RVR = 9999;
    SYST_CVR = 0;
    printf("reload %u current %u\n", (unsigned)SYST_RVR, (unsigned)SYST_CVR);
    SYST_CSR = SYST_CSR_ENABLE | SYST_CSR_CLKSOURCE;
    while (!(SYST_CSR & SYST_CSR_COUNTFLAG)) {
    }
    printf("counted down once\n");

    SYST_CSR = SYST_CSR_ENABLE | SYST_CSR_CLKSOURCE | SYST_CSR_TICKINT;
    while (ticks < 5) __asm__ volatile("wfi");
    SYST_CSR = 0;
    printf("ticks %u\n", ticks >= 5);
    return 0;
}
