/*
 * CPU busy share while printing: 4 KiB in 64-byte lines at 115200 baud,
 * timed with the cycle counter; the cycles the idle thread spends in
 * lpm_arch_set (asleep, interrupt handlers not included) are the ones the
 * CPU was not busy.
 */
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "cycle_counter.h"
#include "irq.h"
#include "lpm.h"

#define LINES    64
#define LINE_LEN 64

static volatile uint32_t asleep;

lpm_mode_t __real_lpm_arch_set(lpm_mode_t target);

/* With interrupts masked: the interrupt that wakes the core ends the sleep
 * and its handler runs after the restore, counted as busy. Unmasked, the
 * handler would run inside the sleep's measure and look free. */
lpm_mode_t __wrap_lpm_arch_set(lpm_mode_t target)
{
    const unsigned state = irq_disable();
    uint32_t start = cycle_counter_now();
    lpm_mode_t res = __real_lpm_arch_set(target);
    asleep = asleep + (cycle_counter_now() - start);
    irq_restore(state);
    return res;
}

int main(void)
{
    static char line[LINE_LEN + 1];
    memset(line, '.', LINE_LEN - 1);
    line[LINE_LEN - 1] = '\n';

    cycle_counter_start();
    fflush(stdout);
    asleep = 0;
    uint32_t start = cycle_counter_now();
    for (int i = 0; i < LINES; i++) {
        fputs(line, stdout);
    }
    uint32_t total = cycle_counter_now() - start;
    uint32_t slept = asleep;
    printf("bench-print-4k: %u bytes in %lu cycles, %lu asleep\n", LINES * LINE_LEN,
           (unsigned long)total, (unsigned long)slept);
    return 0;
}
