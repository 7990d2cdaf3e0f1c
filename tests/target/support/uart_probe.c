/*
 * The receive hook: the UART driver calls probe_rx_cb() from isr_uart0; a
 * counter tells the waiting thread that the handler has run.
 */
#include "uart_probe.h"

#include <stdint.h>

#include "periph/uart.h"

static uart_probe_handler_t probe_handler;
static volatile unsigned int bytes_seen;

static void probe_rx_cb(void *arg, uint8_t data)
{
    (void)arg;
    (void)data;
    probe_handler();
    bytes_seen = bytes_seen + 1;
}

void uart_probe_install(uart_probe_handler_t handler)
{
    probe_handler = handler;
    uart_init(UART_DEV(0), 115200, probe_rx_cb, NULL);
}

void uart_probe_wait(void)
{
    unsigned int seen = bytes_seen;
    /* The thread spins, so the byte interrupts this very thread. */
    while (bytes_seen == seen) {
    }
}
