/*
 * Standard I/O on the console UART. The receive interrupt fills a ring
 * buffer and unlocks a mutex for every byte; a reader that finds the buffer
 * empty sleeps on that mutex, so no wake-up is lost between its test and
 * its sleep.
 */
#include "uart_stdio.h"

#include <stddef.h>

#include "mutex.h"
#include "periph/uart.h"
#include "tsrb.h"

namespace {

static_assert((UART_STDIO_RX_BUFSIZE & (UART_STDIO_RX_BUFSIZE - 1)) == 0,
              "the ring buffer needs a power-of-two size");

constinit char _rx_buf_mem[UART_STDIO_RX_BUFSIZE];
constinit tsrb_t _rx_buf = TSRB_INIT(_rx_buf_mem);
/* Not mutual exclusion but a wake-up signal: unlocked means a byte may have
 * arrived since the reader last slept. */
constinit mutex_t _rx_mutex = MUTEX_INIT;

}

extern "C" void uart_stdio_init(void)
{
    (void)uart_init(UART_STDIO_DEV, UART_STDIO_BAUDRATE, uart_stdio_rx_cb, nullptr);
}

extern "C" int uart_stdio_read(char *buffer, int count)
{
    /* Every pass would copy nothing and the loop would never end. */
    if (count <= 0) {
        return 0;
    }
    for (;;) {
        const int got = tsrb_get(&_rx_buf, buffer, static_cast<size_t>(count));
        if (got != 0) {
            return got;
        }
        mutex_lock(&_rx_mutex);
    }
}

extern "C" int uart_stdio_write(const char *buffer, int len)
{
    uart_write(UART_STDIO_DEV, reinterpret_cast<const uint8_t *>(buffer),
               static_cast<size_t>(len));
    return len;
}

extern "C" void uart_stdio_rx_cb(void *, uint8_t data)
{
    /* A byte that finds the buffer full is dropped, but still wakes. */
    (void)tsrb_add_one(&_rx_buf, static_cast<char>(data));
    mutex_unlock(&_rx_mutex);
}
