/*
 * The chip start-up and the low-power entry: which registers cpu_init
 * touched (the errata workarounds apply to one chip revision only), then
 * each mode of lpm_arch_set, System OFF last.
 */
#include <stdint.h>
#include <stdio.h>

#include "cycle_counter.h"
#include "lpm.h"
#include "probe_registers.h"

/* Values cpu_init must either replace or keep. */
#define DEMCR_BEFORE           (DEMCR_TRCENA | DEMCR_VC_HARDERR | DEMCR_VC_CORERESET)
#define ERRATA_REGISTER_BEFORE 0x5AUL

/* Runs before RAM is prepared: registers only. */
void pre_startup(void)
{
    CORE_DEBUG_DEMCR = DEMCR_BEFORE;
    ERRATA_REGISTER = ERRATA_REGISTER_BEFORE;
    CLOCK_EVENTS_DONE = 1;
    CLOCK_EVENTS_CTTO = 1;
    POWER_DCDCEN = 1;
}

static void start_up_registers(void)
{
    printf("DEMCR: 0x%08lx\n", (unsigned long)CORE_DEBUG_DEMCR);
    printf("0x400005A0: 0x%08lx\n", (unsigned long)ERRATA_REGISTER);
    printf("EVENTS_DONE: %lu, EVENTS_CTTO: %lu\n", (unsigned long)CLOCK_EVENTS_DONE,
           (unsigned long)CLOCK_EVENTS_CTTO);
    printf("LFCLKSRC: %lu, LFCLKSTAT: 0x%08lx\n", (unsigned long)CLOCK_LFCLKSRC,
           (unsigned long)CLOCK_LFCLKSTAT);
    printf("EVENTS_HFCLKSTARTED: %lu, HFCLKSTAT: 0x%08lx\n",
           (unsigned long)CLOCK_EVENTS_HFCLKSTARTED, (unsigned long)CLOCK_HFCLKSTAT);
    printf("DCDCEN: %lu\n", (unsigned long)POWER_DCDCEN);
}

/* SysTick, one shot: the only interrupt while a mode is tried. */
#define TICK_CYCLES 20000UL
static volatile int ticked;

void isr_systick(void)
{
    SYST_CSR = 0;
    ticked = 1;
}

static void arm_tick(void)
{
    ticked = 0;
    SYST_RVR = TICK_CYCLES - 1;
    SYST_CVR = 0;
    SYST_CSR = SYST_CSR_ENABLE | SYST_CSR_TICKINT | SYST_CSR_CLKSOURCE;
}

static void try_mode(const char *name, lpm_mode_t mode)
{
    arm_tick();
    uint32_t start = cycle_counter_now();
    lpm_mode_t result = lpm_arch_set(mode);
    uint32_t elapsed = cycle_counter_now() - start;
    int woken_by_tick = ticked;
    while (!ticked) {
    }

    const char *behaviour = "returned after a while, without the interrupt";
    if (woken_by_tick && elapsed >= TICK_CYCLES / 2) {
        behaviour = "slept until the interrupt";
    }
    else if (!woken_by_tick && elapsed < TICK_CYCLES / 2) {
        behaviour = "returned at once";
    }
    printf("lpm_arch_set(%s): %d, %s\n", name, result, behaviour);
}

int main(void)
{
    start_up_registers();

    cycle_counter_start();
    try_mode("LPM_ON", LPM_ON);
    try_mode("LPM_IDLE", LPM_IDLE);
    try_mode("LPM_SLEEP", LPM_SLEEP);
    try_mode("LPM_POWERDOWN", LPM_POWERDOWN);
    try_mode("LPM_UNKNOWN", LPM_UNKNOWN);
    try_mode("5", 5);
    try_mode("-2", -2);

    puts("lpm_arch_set(LPM_OFF): entering System OFF");
    lpm_arch_set(LPM_OFF);
    puts("lpm_arch_set(LPM_OFF) returned");
    return 0;
}
