/*
 * The hard-fault report's text. Plain printf and puts, so it works from the
 * HardFault handler over the polled console; every line ends in a newline
 * and so reaches the UART before the breakpoint that follows the report.
 */
#include "hard_fault_report.h"

#include <stdio.h>

#include "cpu_conf.h"

namespace {

/* printf's %lx takes an unsigned long, whatever uint32_t is on the build host. */
unsigned long word(uint32_t value)
{
    return value;
}

}

extern "C" {

void hard_fault_print_report(const fault_registers_t *fsr, const uint32_t *frame,
                             uint32_t corrupted, uint32_t exc_return, bool canary_intact)
{
    uint32_t pc = 0;

    if (!canary_intact) {
        puts("\nISR stack overflowed");
    }
    if (corrupted) {
        /* The frame may lie anywhere: do not read it. */
        puts("Stack pointer corrupted, reset to top of stack");
    }
    else {
        pc = frame[6];
        puts("\nContext before hardfault:");
        printf("   r0: 0x%08lx\n   r1: 0x%08lx\n   r2: 0x%08lx\n   r3: 0x%08lx\n",
               word(frame[0]), word(frame[1]), word(frame[2]), word(frame[3]));
        printf("  r12: 0x%08lx\n   lr: 0x%08lx\n   pc: 0x%08lx\n  psr: 0x%08lx\n\n",
               word(frame[4]), word(frame[5]), word(pc), word(frame[7]));
    }

    puts("FSR/FAR:");
    printf(" CFSR: 0x%08lx\n", word(fsr->cfsr));
    printf(" HFSR: 0x%08lx\n", word(fsr->hfsr));
    printf(" DFSR: 0x%08lx\n", word(fsr->dfsr));
    printf(" AFSR: 0x%08lx\n", word(fsr->afsr));
    if (fsr->cfsr & SCB_CFSR_BFARVALID_Msk) {
        printf(" BFAR: 0x%08lx\n", word(fsr->bfar));
    }
    if (fsr->cfsr & SCB_CFSR_MMARVALID_Msk) {
        printf("MMFAR: 0x%08lx\n", word(fsr->mmfar));
    }
    puts("Misc");
    printf("EXC_RET: 0x%08lx\n", word(exc_return));

    if (!corrupted) {
        puts("Attempting to reconstruct state for debugging...");
        printf("In GDB:\n  set $pc=0x%lx\n  frame 0\n  bt\n", word(pc));
    }
}

void hard_fault_print_stack_shortfall(int stack_left)
{
    if (stack_left < 0) {
        printf("\nISR stack overflowed by at least %d bytes.\n", -stack_left);
    }
}

}
