/*
 * Standard I/O over the console UART: output straight to the driver, input
 * buffered by interrupt and read by a thread that sleeps while none is there.
 */
#ifndef UART_STDIO_H
#define UART_STDIO_H

#include <stdint.h>

#include "kernel_types.h"
#include "periph/uart.h"

#ifdef __cplusplus
extern "C" {
#endif

#define UART_STDIO_DEV      (UART_DEV(0))
#define UART_STDIO_BAUDRATE (115200)
/* Receive buffer size in bytes; a power of two. */
#define UART_STDIO_RX_BUFSIZE (64)

/* Opens the console UART; received bytes are buffered from then on. */
void uart_stdio_init(void);

/*
 * Waits until at least one byte has been received, then copies up to `count`
 * bytes; returns how many. Thread code only. A `count` of 0 or below
 * returns 0 at once.
 */
int uart_stdio_read(char *buffer, int count);

/*
 * As uart_stdio_read(), giving up after `timeout_us` microseconds: returns
 * the bytes copied, or -ETIMEDOUT when none came in time (a timeout of 0
 * only takes what is there), -ERANGE for a timeout the timer service
 * refuses. Thread code only; needs `USEMODULE += timer`.
 */
int uart_stdio_read_timeout(char *buffer, int count, uint64_t timeout_us);

/* Sends the `len` bytes and returns `len` once they are out: polled, or
 * with the module uart_tx_irq asleep while the interrupt sends them. */
int uart_stdio_write(const char *buffer, int len);

/* Whether thread `pid` sleeps in uart_stdio_read() (or its timed form)
 * for a byte to arrive; for ps. */
int uart_stdio_reader_waits(kernel_pid_t pid);

/* Receive callback of the UART driver; runs in interrupt context. */
void uart_stdio_rx_cb(void *arg, uint8_t data);

#ifdef __cplusplus
}
#endif

#endif /* UART_STDIO_H */
