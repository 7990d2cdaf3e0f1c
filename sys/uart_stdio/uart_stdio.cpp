/*
 * Standard I/O on the console UART. The receive interrupt fills a ring
 * buffer and unlocks a mutex for every byte; a reader that finds the buffer
 * empty sleeps on that mutex, so no wake-up is lost between its test and
 * its sleep.
 */
#include "uart_stdio.h"

#include <stddef.h>

#include "irq.h"
#include "kernel_defines.h"
#include "mutex.h"
#include "periph/uart.h"
#include "thread.h"
#include "tsrb.h"

#ifdef MODULE_TIMER
#include <errno.h>

#include "timer.h"
#endif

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

extern "C" [[gnu::hot]] int uart_stdio_read(char *buffer, int count)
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

#ifdef MODULE_TIMER
extern "C" int uart_stdio_read_timeout(char *buffer, int count, uint64_t timeout_us)
{
    if (count <= 0) {
        return 0;
    }
    if (timeout_us >= TIMER_DURATION_LIMIT_US) {
        return -ERANGE;
    }
    /* Whole ticks, which the conversion back to ticks keeps exactly. */
    const uint64_t deadline_us = timer_us_from_ticks(timer_now() + timer_ticks_from_us(timeout_us));
    for (;;) {
        const int got = tsrb_get(&_rx_buf, buffer, static_cast<size_t>(count));
        if (got != 0) {
            return got;
        }
        if (timer_mutex_lock_until(&_rx_mutex, deadline_us) != 0) {
            /* A byte may have come with the deadline. */
            const int last = tsrb_get(&_rx_buf, buffer, static_cast<size_t>(count));
            return last != 0 ? last : -ETIMEDOUT;
        }
    }
}
#endif

/* With the module uart_tx_irq the writing thread sleeps while the bytes go
 * out; the bytes and their order are the same either way. */
extern "C" int uart_stdio_write(const char *buffer, int len)
{
#ifdef MODULE_UART_TX_IRQ
    uart_write_irq(UART_STDIO_DEV, reinterpret_cast<const uint8_t *>(buffer),
                   static_cast<size_t>(len));
#else
    uart_write(UART_STDIO_DEV, reinterpret_cast<const uint8_t *>(buffer), static_cast<size_t>(len));
#endif
    return len;
}

/* The mutex's waiters, linked through their run-queue entries, are the
 * readers asleep; a locked mutex without waiters has none. */
extern "C" int uart_stdio_reader_waits(kernel_pid_t pid)
{
    const unsigned state = irq_disable();
    int found = 0;
    for (list_node_t *node = _rx_mutex.queue.next;
         node != nullptr && node != reinterpret_cast<list_node_t *>(-1); node = node->next) {
        if (container_of(node, thread_t, rq_entry)->pid == pid) {
            found = 1;
            break;
        }
    }
    irq_restore(state);
    return found;
}

/* Interrupt context (the UART's handler), the new owner's callback waiting. */
extern "C" int uart_rx_backlog(uart_t uart, uart_rx_cb_t from, uint8_t *byte)
{
    char c;
    if (uart != UART_STDIO_DEV || from != uart_stdio_rx_cb || tsrb_get(&_rx_buf, &c, 1) != 1) {
        return 0;
    }
    *byte = static_cast<uint8_t>(c);
    return 1;
}

extern "C" [[gnu::hot]] void uart_stdio_rx_cb(void *, uint8_t data)
{
    /* A byte that finds the buffer full is dropped, but still wakes. */
    (void)tsrb_add_one(&_rx_buf, static_cast<char>(data));
    mutex_unlock(&_rx_mutex);
}
