/*
 * Console output sent by interrupt (module uart_tx_irq): the same bytes in
 * the same order as the polled path, through line buffering, a full
 * buffer, an explicit flush, writes from an interrupt handler and with
 * interrupts masked (sent polled), and two threads taking turns; and the
 * idle thread sleeps while a thread's line goes out.
 */
#include <stdio.h>
#include <string.h>

#include "cpu.h"
#include "irq.h"
#include "lpm.h"
#include "thread.h"
#include "uart_stdio.h"

static volatile unsigned idle_sleeps;

lpm_mode_t __real_lpm_arch_set(lpm_mode_t target);

lpm_mode_t __wrap_lpm_arch_set(lpm_mode_t target)
{
    idle_sleeps = idle_sleeps + 1;
    return __real_lpm_arch_set(target);
}

void isr_swi0(void)
{
    uart_stdio_write("from a handler\n", 15);
}

static char other_stack[THREAD_STACKSIZE_DEFAULT];

static void *other(void *arg)
{
    (void)arg;
    for (int i = 0; i < 3; i++) {
        uart_stdio_write("other thread: a whole line\n", 27);
    }
    return NULL;
}

int main(void)
{
    unsigned before = idle_sleeps;
    puts("a line that takes a few milliseconds to send at 115200 baud");
    printf("the idle thread slept while it went out: %s\n", idle_sleeps > before ? "yes" : "no");

    printf("no line end yet... ");
    fflush(stdout);
    puts("flushed");

    static char line[1100];
    memset(line, 'x', sizeof(line) - 2);
    line[sizeof(line) - 2] = '\n';
    line[sizeof(line) - 1] = '\0';
    fputs(line, stdout); /* more than the stream's 1024-byte buffer */

    NVIC_EnableIRQ(SWI0_EGU0_IRQn);
    NVIC_SetPendingIRQ(SWI0_EGU0_IRQn);

    unsigned state = irq_disable();
    uart_stdio_write("interrupts masked\n", 18);
    irq_restore(state);

    thread_create(other_stack, sizeof(other_stack), THREAD_PRIORITY_MAIN - 1, 0, other, NULL,
                  "other");
    for (int i = 0; i < 3; i++) {
        uart_stdio_write("main thread: a whole line\n", 26);
    }
    puts("done");
    return 0;
}
