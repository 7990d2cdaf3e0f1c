/*
 * Sending by interrupt for a thread: the UART driver's interrupt carries
 * the bytes (uart_write_start, compiled into the driver with this module)
 * while the writer sleeps on a mutex the last byte unlocks, so the idle
 * thread can put the core to sleep meanwhile. Where no thread may sleep,
 * the bytes go polled.
 */
#include <cstddef>
#include <cstdint>

#include "cpu.h"
#include "irq.h"
#include "mutex.h"
#include "periph/uart.h"
#include "sched.h"

namespace {

/* One writer at a time; the others wait their turn asleep. */
constinit mutex_t writer = MUTEX_INIT;
/* Not mutual exclusion but a wake-up signal, as for console input:
 * unlocked means the transfer may have ended since the writer last slept. */
constinit mutex_t finished = MUTEX_INIT;
volatile bool sending;

void transfer_done(void *)
{
    sending = false;
    mutex_unlock(&finished);
}

bool may_sleep()
{
    return !irq_is_in() && __get_PRIMASK() == 0 && sched_active_thread != nullptr;
}

}

extern "C" void uart_write_irq(uart_t uart, const uint8_t *data, size_t len)
{
    if (len == 0 || !may_sleep()) {
        uart_write(uart, data, len);
        return;
    }
    mutex_lock(&writer);
    sending = true;
    if (uart_write_start(uart, data, len, transfer_done, nullptr) != 0) {
        sending = false;
        uart_write(uart, data, len);
    }
    while (sending) {
        mutex_lock(&finished);
    }
    mutex_unlock(&writer);
}
