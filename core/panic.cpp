/*
 * The kernel panic: one report on the console, however many panics follow
 * (a fault while printing included), then the architecture's halt. The
 * report prints with interrupts masked: nothing can preempt it, so it always
 * reaches its end and the halt.
 */
#include "panic.h"

#include <stdio.h>

#include "cpu.h"
#include "irq.h"

extern "C" const char assert_crash_message[] = "FAILED ASSERTION.";

namespace {

/* Set by the first panic; only a reset clears it. */
int crashed;

}

extern "C" void core_panic(core_panic_t crash_code, const char *message)
{
    /* A thread or handler that ran during the report could print between
     * its lines or take the UART's events, and the report would never end. */
    (void)irq_disable();
    if (crashed == 0) {
        /* Before any output, so that a panic raised while printing is quiet. */
        crashed = 1;
        if (crash_code == PANIC_ASSERT_FAIL) {
            cpu_print_last_instruction();
        }
        printf("*** TARN kernel panic:\n%s\n\n", message);
        printf("*** halted.\n\n");
    }

    panic_arch();
}
