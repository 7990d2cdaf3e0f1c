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

/* What the handler could make of the exception frame; one byte. */
typedef uint8_t fault_frame_t;
enum {
    FAULT_FRAME_READ = 0,         /* the context is shown */
    FAULT_FRAME_SP_CORRUPTED = 1, /* the main stack pointer was reset: not read */
    FAULT_FRAME_UNREADABLE = 2,   /* misaligned or outside RAM: not read */
    FAULT_FRAME_NOT_STACKED = 3,  /* stacking faulted: its words are no context */
};

/* A thread whose stack pointer left its stack [stack_low, stack_high), or
 * whose registers the context switch was saving below it (in_switch). */
typedef struct {
    const char *name;
    int pid;
    uint32_t stack_low;
    uint32_t stack_high;
    uint32_t sp;
    bool in_switch;
} fault_thread_t;

/*
 * Prints the report from the canary line to the "In GDB" lines. `frame` is
 * the exception frame, read only when `frame_state` is FAULT_FRAME_READ;
 * otherwise the register dump and the debugger lines are left out, and the
 * report says why. A non-null `overflowed` names the thread whose stack the
 * frame left, after the canary line. A null `fsr` (a core without the fault
 * registers) leaves out their lines.
 */
void hard_fault_print_report(const fault_registers_t *fsr, const uint32_t *frame,
                             fault_frame_t frame_state, uint32_t exc_return, bool canary_intact,
                             const fault_thread_t *overflowed);

/* Prints the shortfall line when `stack_left` (main stack left beyond what
 * the handler needs) is negative; nothing otherwise. */
void hard_fault_print_stack_shortfall(int stack_left);

#ifdef __cplusplus
}
#endif

#endif /* HARD_FAULT_REPORT_H */
