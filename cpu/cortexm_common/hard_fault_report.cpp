/*
 * The hard-fault report's text. Fixed lines go out with puts, formatted ones
 * are built in a small buffer by the system layer's printf core and go out
 * with puts too: printf itself may be the C library's (with printf_float),
 * which needs more main stack than the report may use. Every line ends in a
 * newline and so reaches the UART before the breakpoint that follows.
 */
#include "hard_fault_report.h"

#include <stdarg.h>
#include <stdio.h>

#include "cpu_conf.h"
#include "format.h"

namespace {

/* Room for the longest line below, but for a thread's long name, which is
 * cut short; on the stack, since the report, the core formatting into it
 * and their callers stay inside their main-stack budget (the faults test
 * measures it). */
constexpr size_t line_size = 80;

/* A line being formatted: `next` is where its next character goes. */
struct line_buffer {
    char *next;
    char text[line_size];
};

/* Takes a character while there is room, the last byte kept for the NUL;
 * a longer line is cut short. */
int put_to_line(void *sink, char c)
{
    auto *line = static_cast<line_buffer *>(sink);
    if (line->next == line->text + line_size - 1) {
        return -1;
    }
    *line->next++ = c;
    return 0;
}

/* Formats lines joined by newlines, the last without its own: puts adds it
 * (fputs would bring more of the C library into the image), after any
 * output still buffered in stdout, so the order is kept. The fault handler
 * runs on the main stack, which has no guard: the line's frame is let
 * through the build's check, whatever STACK_GUARD_SIZE is. */
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wstack-usage="
__attribute__((format(printf, 1, 2))) void print_line(const char *format, ...)
{
    line_buffer line;
    line.next = line.text;
    va_list args;
    va_start(args, format);
    format_vprint(put_to_line, &line, format, args);
    va_end(args);
    *line.next = '\0';
    puts(line.text);
}
#pragma GCC diagnostic pop

/* %lx takes an unsigned long, whatever uint32_t is on the build host. */
unsigned long word(uint32_t value)
{
    return value;
}

/* The names of the frame's eight words, then of the fault registers, each
 * right-aligned in five characters: every register line is one format with
 * one of these. */
constexpr char register_names[][6] = {"   r0", "   r1", "   r2", "   r3", "  r12",
                                      "   lr", "   pc", "  psr", " CFSR", " HFSR",
                                      " DFSR", " AFSR", " BFAR", "MMFAR"};
constexpr unsigned frame_words = 8;
constexpr unsigned cfsr_name = frame_words;

__attribute__((noinline)) void print_register(unsigned index, uint32_t value)
{
    print_line("%s: 0x%08lx", register_names[index], word(value));
}

}

extern "C" {

void hard_fault_print_report(const fault_registers_t *fsr, const uint32_t *frame,
                             fault_frame_t frame_state, uint32_t exc_return, bool canary_intact,
                             const fault_thread_t *overflowed)
{
    const unsigned long frame_address = reinterpret_cast<uintptr_t>(frame);

    if (!canary_intact) {
        puts("\nISR stack overflowed");
    }
    if (overflowed != nullptr) {
        print_line("\nStack overflow in thread %s (pid %d)%s", overflowed->name, overflowed->pid,
                   overflowed->in_switch ? ", as the switch saved its registers" : "");
        print_line("stack: 0x%08lx-0x%08lx\n   sp: 0x%08lx", word(overflowed->stack_low),
                   word(overflowed->stack_high), word(overflowed->sp));
    }
    if (frame_state == FAULT_FRAME_SP_CORRUPTED) {
        /* The frame may lie anywhere: do not read it. */
        puts("Stack pointer corrupted, reset to top of stack");
    }
    else if (frame_state != FAULT_FRAME_READ) {
        print_line("Exception frame at 0x%08lx %s", frame_address,
                   frame_state == FAULT_FRAME_UNREADABLE ? "cannot be read"
                                                         : "was not written: stacking faulted");
    }
    else {
        puts("\nContext before hardfault:");
        for (unsigned i = 0; i < frame_words; i++) {
            print_register(i, frame[i]);
        }
        puts("");
    }

    if (fsr != nullptr) {
        puts("FSR/FAR:");
        print_register(cfsr_name, fsr->cfsr);
        print_register(cfsr_name + 1, fsr->hfsr);
        print_register(cfsr_name + 2, fsr->dfsr);
        print_register(cfsr_name + 3, fsr->afsr);
        if (fsr->cfsr & SCB_CFSR_BFARVALID_Msk) {
            print_register(cfsr_name + 4, fsr->bfar);
        }
        if (fsr->cfsr & SCB_CFSR_MMARVALID_Msk) {
            print_register(cfsr_name + 5, fsr->mmfar);
        }
    }
    print_line("Misc\nEXC_RET: 0x%08lx", word(exc_return));

    if (frame_state == FAULT_FRAME_READ) {
        puts("Attempting to reconstruct state for debugging...");
        print_line("In GDB:\n  set $pc=0x%lx\n  frame 0\n  bt", word(frame[6]));
    }
}

void hard_fault_print_stack_shortfall(int stack_left)
{
    if (stack_left < 0) {
        print_line("\nISR stack overflowed by at least %d bytes.", -stack_left);
    }
}
}
