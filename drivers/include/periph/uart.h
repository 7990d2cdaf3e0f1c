/*
 * The generic UART interface: open a device with a receive callback, send
 * bytes. Reception is by interrupt, one callback per byte; sending is polled.
 */
#ifndef PERIPH_UART_H
#define PERIPH_UART_H

#include <limits.h>
#include <stddef.h>
#include <stdint.h>

#include "periph_cpu.h"
#include "periph_conf.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A device number, below UART_NUMOF. */
typedef unsigned int uart_t;

#define UART_DEV(x) (x)
#define UART_UNDEF  (UINT_MAX)

/* Results of uart_init(). */
enum {
    UART_OK = 0,
    UART_NODEV = -1,  /* no such device */
    UART_NOBAUD = -2, /* baud rate not supported */
};

/* Called in interrupt context with each received byte; must not block. */
typedef void (*uart_rx_cb_t)(void *arg, uint8_t data);

typedef struct {
    uart_rx_cb_t rx_cb;
    void *arg; /* passed unchanged to rx_cb */
} uart_isr_ctx_t;

/*
 * Configures and starts `uart` at `baudrate` bits per second, 8N1 without
 * flow control, handing each received byte to rx_cb(arg, byte), which must
 * not be null. Returns UART_OK, UART_NODEV or UART_NOBAUD.
 *
 * Taking over a UART that another callback had (the console, opened by the
 * system before main): the bytes that callback buffered and nobody read
 * are handed to rx_cb first, in order, from the interrupt, ahead of any
 * byte received afterwards; none is lost in the change.
 */
int uart_init(uart_t uart, uint32_t baudrate, uart_rx_cb_t rx_cb, void *arg);

/*
 * Provided by a module whose receive callback buffers bytes (uart_stdio):
 * takes the oldest byte that callback `from` buffered for `uart` and nobody
 * read into *byte and returns 1, or returns 0 when there is none (or the
 * callback is not its own). uart_init() calls it, in interrupt context, to
 * hand that backlog to a new owner. Optional: without it nothing is handed.
 */
int uart_rx_backlog(uart_t uart, uart_rx_cb_t from, uint8_t *byte);

/*
 * Sends `len` bytes, busy-waiting for each; returns once the last is sent.
 * Takes no lock and works with interrupts masked. Writers in different
 * contexts (a panic report interrupting a thread's output) may interleave
 * their bytes, but none is lost and none waits for good.
 */
void uart_write(uart_t uart, const uint8_t *data, size_t len);

/* Called in interrupt context once the last byte of uart_write_start() is out. */
typedef void (*uart_tx_done_cb_t)(void *arg);

/*
 * Module uart_tx_irq. uart_write_start() begins sending `len` (at least 1)
 * bytes, byte by byte from the UART's interrupt, and returns at once;
 * `data` must stay valid until done(arg) has run. Returns 0, -ENODEV for
 * no such device, -EINVAL for no bytes or no callback, -EBUSY while
 * another such transfer runs. Polled writers may interleave their bytes.
 *
 * uart_write_irq() sends the bytes that way while the calling thread
 * sleeps, and returns once the last is out, as uart_write() does. In an
 * interrupt handler, with interrupts masked or before threads run it sends
 * them polled, with uart_write(). Concurrent callers take turns.
 */
int uart_write_start(uart_t uart, const uint8_t *data, size_t len, uart_tx_done_cb_t done,
                     void *arg);
void uart_write_irq(uart_t uart, const uint8_t *data, size_t len);

#ifdef __cplusplus
}
#endif

#endif /* PERIPH_UART_H */
