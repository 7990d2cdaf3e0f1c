/*
 * The hard-fault report's text. Fixed lines go out with puts, formatted ones
 * are built in a small buffer and go out with puts too: the C library's
 * printf needs more main stack than the report may use. Every line ends in
 * a newline and so reaches the UART before the breakpoint that follows.
 */
#include "hard_fault_report.h"

#include <stdarg.h>
#include <stdio.h>

#include "cpu_conf.h"
#include "fault_format.h"

namespace {

/* Room for the longest text below, four register lines; on the stack, since
 * the report and its callers stay well inside their main-stack budget. */
constexpr size_t line_size = 80;

/* Formats lines joined by newlines, the last without its own: puts adds it
 * (fputs would bring more of the C library into the image), after any
 * output still buffered in stdout, so the order is kept. */
__attribute__((format(printf, 1, 2))) void print_line(const char *format, ...)
{
    char line[line_size];
    va_list args;
    va_start(args, format);
    fault_vformat(line, sizeof(line), format, args);
    va_end(args);
    puts(line);
}

/* %lx takes an unsigned long, whatever uint32_t is on the build host. */
unsigned long word(uint32_t value)
{
    return value;
}

}

extern "C" {

void hard_fault_print_report(const fault_registers_t *fsr, const uint32_t *frame,
                             fault_frame_t frame_state, uint32_t exc_return, bool canary_intact,
                             const fault_thread_t *overflowed)
{
    uint32_t pc = 0;
    const unsigned long frame_address = reinterpret_cast<uintptr_t>(frame);

    if (!canary_intact) {
        puts("\nISR stack overflowed");
    }
    if (overflowed != nullptr) {
        print_line("\nStack overflow in thread %s (pid %d)", overflowed->name, overflowed->pid);
        print_line("stack: 0x%08lx-0x%08lx\n   sp: 0x%08lx", word(overflowed->stack_low),
                   word(overflowed->stack_high), frame_address);
    }
    if (frame_state == FAULT_FRAME_SP_CORRUPTED) {
        /* The frame may lie anywhere: do not read it. */
        puts("Stack pointer corrupted, reset to top of stack");
    }
    else if (frame_state == FAULT_FRAME_UNREADABLE) {
        print_line("Exception frame at 0x%08lx cannot be read", frame_address);
    }
    else if (frame_state == FAULT_FRAME_NOT_STACKED) {
        print_line("Exception frame at 0x%08lx was not written: stacking faulted", frame_address);
    }
    else {
        pc = frame[6];
        puts("\nContext before hardfault:");
        print_line("   r0: 0x%08lx\n   r1: 0x%08lx\n   r2: 0x%08lx\n   r3: 0x%08lx",
                   word(frame[0]), word(frame[1]), word(frame[2]), word(frame[3]));
        print_line("  r12: 0x%08lx\n   lr: 0x%08lx\n   pc: 0x%08lx\n  psr: 0x%08lx\n",
                   word(frame[4]), word(frame[5]), word(pc), word(frame[7]));
    }

    if (fsr != nullptr) {
        puts("FSR/FAR:");
        print_line(" CFSR: 0x%08lx\n HFSR: 0x%08lx\n DFSR: 0x%08lx\n AFSR: 0x%08lx",
                   word(fsr->cfsr), word(fsr->hfsr), word(fsr->dfsr), word(fsr->afsr));
        if (fsr->cfsr & SCB_CFSR_BFARVALID_Msk) {
            print_line(" BFAR: 0x%08lx", word(fsr->bfar));
        }
        if (fsr->cfsr & SCB_CFSR_MMARVALID_Msk) {
            print_line("MMFAR: 0x%08lx", word(fsr->mmfar));
        }
    }
    print_line("Misc\nEXC_RET: 0x%08lx", word(exc_return));

    if (frame_state == FAULT_FRAME_READ) {
        puts("Attempting to reconstruct state for debugging...");
        print_line("In GDB:\n  set $pc=0x%lx\n  frame 0\n  bt", word(pc));
    }
}

void hard_fault_print_stack_shortfall(int stack_left)
{
    if (stack_left < 0) {
        print_line("\nISR stack overflowed by at least %d bytes.", -stack_left);
    }
}

}
