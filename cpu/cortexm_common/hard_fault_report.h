/*
 * The text of the hard-fault report: what hard_fault_handler() prints, kept
 * apart from reading the fault registers and handing the core to a debugger
 * so that the text can also be built and checked off the target.
 */
#ifndef HARD_FAULT_REPORT_H
#define HARD_FAULT_REPORT_H

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The fault status and address registers, as read on entry to the handler. */
typedef struct {
    uint32_t cfsr;
    uint32_t hfsr;
    uint32_t dfsr;
    uint32_t afsr;
    uint32_t bfar;
    uint32_t mmfar;
} fault_registers_t;

/*
 * Prints the report from the canary line to the "In GDB" lines. `frame` is
 * the exception frame; when `corrupted` is set it is not read, and the
 * register dump and the debugger lines are left out. A null `fsr` (a core
 * without the fault registers) leaves out their lines.
 */
void hard_fault_print_report(const fault_registers_t *fsr, const uint32_t *frame,
                             uint32_t corrupted, uint32_t exc_return, bool canary_intact);

/* Prints the shortfall line when `stack_left` (main stack left beyond what
 * the handler needs) is negative; nothing otherwise. */
void hard_fault_print_stack_shortfall(int stack_left);

#ifdef __cplusplus
}
#endif

#endif /* HARD_FAULT_REPORT_H */
