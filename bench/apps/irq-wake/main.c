/*
 * Interrupt to thread: the main thread reads the console with
 * uart_stdio_read and sleeps on its receive mutex; a less urgent thread
 * raises UART0's RXDRDY event by writing the event register, ROUNDS times.
 * The interrupt takes the path of a received byte from there on.
 */
#include <stdio.h>

#include "cpu.h"
#include "thread.h"
#include "uart_stdio.h"

#define ROUNDS 1100

static char raiser_stack[THREAD_STACKSIZE_DEFAULT];

/* Hot, as the kernel's paths it exercises: it lies beside them in flash, so
 * that the figure does not depend on where the rest of the image puts it
 * in the instruction cache. */
__attribute__((hot)) static void *raise_rxdrdy(void *arg)
{
    (void)arg;
    for (int i = 0; i < ROUNDS; i++) {
        NRF_UART0->EVENTS_RXDRDY = 1;
    }
    return NULL;
}

__attribute__((hot, noinline)) static void read_rounds(void)
{
    char byte;

    for (int i = 0; i < ROUNDS; i++) {
        uart_stdio_read(&byte, 1);
    }
}

int main(void)
{
    thread_create(raiser_stack, sizeof(raiser_stack), THREAD_PRIORITY_MAIN + 1,
                  THREAD_CREATE_WOUT_YIELD, raise_rxdrdy, NULL, "raiser");
    read_rounds();
    puts("bench-irq-wake: done");
    return 0;
}
