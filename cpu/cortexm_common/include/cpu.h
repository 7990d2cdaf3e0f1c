/*
 * What generic code may know of the Cortex-M CPU it runs on: the device
 * registers, the ISR stack's canary word and the panic's caller report.
 */
#ifndef CPU_H
#define CPU_H

#include <stdio.h>

#include "cpu_conf.h"

#ifdef __cplusplus
extern "C" {
#endif

/*
 * Chip start-up: errata workarounds, clocks, then cortexm_init(). Called once
 * by board_init(), before any interrupt line is enabled.
 */
void cpu_init(void);

/*
 * Core set-up, the last step of cpu_init(): FPU access, the vector table
 * base, one priority for SVCall, PendSV and every interrupt line, wake-up on
 * pending interrupts and 8-byte stack alignment on exception entry.
 */
void cortexm_init(void);

/*
 * Written over the whole ISR stack at reset; while the stack's lowest word
 * still holds it, the stack has never overflowed. As an instruction pair it
 * reads "b ." twice, so a jump into the stack area spins in place.
 */
#define STACK_CANARY_WORD (0xE7FEE7FEu)

/*
 * Prints the return address of the function this is inlined into, as the
 * link register held it on entry (bit 0 set for Thumb code). Must be used
 * before that function makes any call of its own.
 */
__attribute__((always_inline)) static inline void cpu_print_last_instruction(void)
{
    printf("%p\n", __builtin_return_address(0));
}

#ifdef __cplusplus
}
#endif

#endif /* CPU_H */
