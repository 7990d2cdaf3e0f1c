/*
 * What a Cortex-M vector table is made of: the attributes that place the
 * table and give every handler a default, and the handlers the port provides.
 */
#ifndef VECTORS_CORTEXM_H
#define VECTORS_CORTEXM_H

/*
 * Main-stack bytes the HardFault trampoline and hard_fault_handler() need
 * together, from entry to the breakpoint. A main stack pointer at or below
 * _sram plus this much counts as corrupted. The assembler reads the U suffix
 * too, so the trampoline uses this very definition.
 */
#define HARDFAULT_HANDLER_REQUIRED_STACK_SPACE (344U)

/* The core has CFSR, HFSR, DFSR, AFSR, MMFAR and BFAR: the report shows them. */
#define CPU_HAS_EXTENDED_FAULT_REGISTERS 1

#ifndef __ASSEMBLER__

#include <stdint.h>

#include "kernel_defines.h"

#ifdef __cplusplus
extern "C" {
#endif

/* An interrupt handler that falls back to dummy_handler unless defined. */
#define WEAK_DEFAULT __attribute__((weak, alias("dummy_handler")))

/* Keeps the table and places it first in flash. */
#define ISR_VECTORS __attribute__((used, section(".vectors")))

/*
 * Entry point after reset, on the ISR stack in Thread mode: prepares RAM and
 * starts the board, the C library and the kernel. Never returns.
 */
void reset_handler_default(void);

/* Hooks before RAM is prepared and after it; empty unless a CPU or board
 * defines them. pre_startup must not rely on initialised or zeroed data. */
void pre_startup(void);
void post_startup(void);

/* Fault and unexpected-exception handlers: each reports a kernel panic. */
NORETURN void nmi_default(void);
NORETURN void mem_manage_default(void);
NORETURN void bus_fault_default(void);
NORETURN void usage_fault_default(void);
NORETURN void debug_mon_default(void);
NORETURN void dummy_handler_default(void);

/*
 * The HardFault entry, hand-written: checks the main stack pointer before
 * anything is pushed (resetting it to _estack when it is outside
 * (_sram + HARDFAULT_HANDLER_REQUIRED_STACK_SPACE, _eram]), finds the
 * exception frame, saves r4-r11 and calls hard_fault_handler().
 */
NORETURN void hard_fault_default(void);

/*
 * Prints the fault report, reloads the pre-fault registers (unless the stack
 * pointer was corrupted) and stops at a breakpoint. `sp` is the exception
 * frame, `corrupted` 1 if the trampoline reset the main stack, `exc_return`
 * the lr of the exception entry, `r4_to_r11_stack` the saved r4-r11.
 */
NORETURN void hard_fault_handler(uint32_t *sp, uint32_t corrupted, uint32_t exc_return,
                                 uint32_t *r4_to_r11_stack);

/* Entries of the context switch: SVCall starts threading, PendSV switches. */
void isr_svc(void);
void isr_pendsv(void);

#ifdef __cplusplus
}
#endif

#endif /* !__ASSEMBLER__ */

#endif /* VECTORS_CORTEXM_H */
