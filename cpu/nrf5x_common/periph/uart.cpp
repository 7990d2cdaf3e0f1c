/*
 * The console UART (UART0, legacy mode without EasyDMA): polled sending and
 * interrupt-driven reception, one byte per interrupt handed to a callback;
 * with the module uart_tx_irq also sending from the interrupt.
 */
#include <cerrno>
#include <cstddef>
#include <cstdint>

#include "board.h"
#include "irq.h"
#include "periph/uart.h"

namespace {

/* A rate and its register value, packed: every accepted rate is a whole
 * number of hundreds and every value a whole number of 4096 steps, so the
 * table takes half the flash of full words. */
struct baud_setting {
    uint16_t hundreds;
    uint16_t steps;
};

/* Not constexpr: reaching it while the table is built fails the build. */
void baud_setting_not_packable()
{
}

consteval baud_setting pack(uint32_t rate, uint32_t value)
{
    if (rate % 100 != 0 || rate / 100 > UINT16_MAX || value % 4096 != 0 ||
        value / 4096 > UINT16_MAX) {
        baud_setting_not_packable();
    }
    return {static_cast<uint16_t>(rate / 100), static_cast<uint16_t>(value / 4096)};
}

/* The accepted rates and their register values; any other rate, 1 Mbaud
 * included, is refused. */
constexpr baud_setting baud_table[] = {
    pack(1200, UART_BAUDRATE_BAUDRATE_Baud1200),
    pack(2400, UART_BAUDRATE_BAUDRATE_Baud2400),
    pack(4800, UART_BAUDRATE_BAUDRATE_Baud4800),
    pack(9600, UART_BAUDRATE_BAUDRATE_Baud9600),
    pack(14400, UART_BAUDRATE_BAUDRATE_Baud14400),
    pack(19200, UART_BAUDRATE_BAUDRATE_Baud19200),
    pack(28800, UART_BAUDRATE_BAUDRATE_Baud28800),
    pack(38400, UART_BAUDRATE_BAUDRATE_Baud38400),
    pack(57600, UART_BAUDRATE_BAUDRATE_Baud57600),
    pack(76800, UART_BAUDRATE_BAUDRATE_Baud76800),
    pack(115200, UART_BAUDRATE_BAUDRATE_Baud115200),
    pack(230400, UART_BAUDRATE_BAUDRATE_Baud230400),
    pack(250000, UART_BAUDRATE_BAUDRATE_Baud250000),
    pack(460800, UART_BAUDRATE_BAUDRATE_Baud460800),
    pack(921600, UART_BAUDRATE_BAUDRATE_Baud921600),
};

/* Written by uart_init with interrupts masked, read by the handler. */
uart_isr_ctx_t uart_config;

/* The callback the UART had before uart_init gave it to another, while the
 * bytes it buffered are still to be handed over by the handler. */
uart_rx_cb_t handover_from;

/* A byte has gone to TXD since the UART was started: its TXDRDY tells when
 * the transmitter is free again. TXDRDY is left set once a byte is out, so
 * a writer that interrupted another one sees whether that byte is done. */
bool tx_started;

#ifdef MODULE_UART_TX_IRQ
/* The transfer the TXDRDY interrupt carries on; `done` is set while it runs. */
struct {
    const uint8_t *next;
    size_t left;
    uart_tx_done_cb_t done;
    void *arg;
} tx;

/* Interrupt context. The last byte's TXDRDY stays set, as after uart_write,
 * so that a polled writer sees the transmitter free. */
void send_next(void)
{
    if (tx.left > 0) {
        NRF_UART0->EVENTS_TXDRDY = 0;
        NRF_UART0->TXD = *tx.next;
        tx.next = tx.next + 1;
        tx.left = tx.left - 1;
        return;
    }
    NRF_UART0->INTENCLR = UART_INTENSET_TXDRDY_Msk;
    const uart_tx_done_cb_t done = tx.done;
    tx.done = nullptr;
    done(tx.arg);
}
#endif

}

extern "C" {

/* Optional (see periph/uart.h): a null address when nobody provides it. */
[[gnu::weak]] int uart_rx_backlog(uart_t uart, uart_rx_cb_t from, uint8_t *byte);

/*
 * A bad baud rate is found only after the callback, pins and line settings
 * are stored; the UART is then neither enabled nor started.
 */
int uart_init(uart_t uart, uint32_t baudrate, uart_rx_cb_t rx_cb, void *arg)
{
    if (uart >= UART_NUMOF) {
        return UART_NODEV;
    }

    /* The handler, maybe enabled by an earlier owner, never sees half a
     * change; a pending entry hands the earlier owner's backlog over. */
    const unsigned state = irq_disable();
    if (uart_config.rx_cb != nullptr && uart_config.rx_cb != rx_cb && uart_rx_backlog != nullptr) {
        handover_from = uart_config.rx_cb;
        NVIC_SetPendingIRQ(UART_IRQN);
    }
    uart_config.rx_cb = rx_cb;
    uart_config.arg = arg;
    irq_restore(state);

    NRF_UART0->CONFIG = 0; /* no parity, no hardware flow control */
    NRF_P0->DIRSET = 1UL << UART_PIN_TX;
    NRF_P0->DIRCLR = 1UL << UART_PIN_RX;
    NRF_UART0->PSELTXD = UART_PIN_TX;
    NRF_UART0->PSELRXD = UART_PIN_RX;
    NRF_UART0->PSELRTS = UART_PSELRTS_PSELRTS_Disconnected;
    NRF_UART0->PSELCTS = UART_PSELCTS_PSELCTS_Disconnected;

    const baud_setting *setting = nullptr;
    for (const baud_setting &candidate : baud_table) {
        if (candidate.hundreds * 100UL == baudrate) {
            setting = &candidate;
            break;
        }
    }
    if (setting == nullptr) {
        return UART_NOBAUD;
    }
    NRF_UART0->BAUDRATE = setting->steps * 4096UL;

    NRF_UART0->ENABLE = UART_ENABLE_ENABLE_Enabled;
    NRF_UART0->TASKS_STARTTX = 1;
    tx_started = false;
    NRF_UART0->TASKS_STARTRX = 1;

    NVIC_EnableIRQ(UART_IRQN);
    NRF_UART0->INTENSET = UART_INTENSET_RXDRDY_Msk;
    return UART_OK;
}

void uart_write(uart_t uart, const uint8_t *data, size_t len)
{
    if (uart >= UART_NUMOF) {
        return;
    }
    /*
     * Each byte waits for the one before it, whoever wrote that: a write
     * while a byte is going out would be ignored, and a writer that
     * consumed another's TXDRDY would leave that one waiting for good (a
     * panic report interrupting a thread's output, for one). Only the check
     * and the start of a byte are masked, never the wait.
     */
    for (size_t i = 0; i < len; i++) {
        unsigned state;
        for (;;) {
            while (tx_started && NRF_UART0->EVENTS_TXDRDY == 0) {
            }
            state = irq_disable();
            if (!tx_started || NRF_UART0->EVENTS_TXDRDY != 0) {
                break;
            }
            irq_restore(state); /* another writer started a byte meanwhile */
        }
        NRF_UART0->EVENTS_TXDRDY = 0;
        NRF_UART0->TXD = data[i];
        tx_started = true;
        irq_restore(state);
    }
    while (tx_started && NRF_UART0->EVENTS_TXDRDY == 0) {
    }
}

#ifdef MODULE_UART_TX_IRQ
int uart_write_start(uart_t uart, const uint8_t *data, size_t len, uart_tx_done_cb_t done,
                     void *arg)
{
    if (uart >= UART_NUMOF) {
        return -ENODEV;
    }
    if (len == 0 || done == nullptr) {
        return -EINVAL;
    }
    const unsigned state = irq_disable();
    if (tx.done != nullptr) {
        irq_restore(state);
        return -EBUSY;
    }
    /* The byte before, whoever sent it, is out within one frame time. */
    while (tx_started && NRF_UART0->EVENTS_TXDRDY == 0) {
    }
    tx.next = data + 1;
    tx.left = len - 1;
    tx.done = done;
    tx.arg = arg;
    NRF_UART0->EVENTS_TXDRDY = 0;
    NRF_UART0->TXD = data[0];
    tx_started = true;
    NRF_UART0->INTENSET = UART_INTENSET_TXDRDY_Msk;
    irq_restore(state);
    return 0;
}
#endif

/*
 * Takes at most one received byte per entry, after the backlog of an
 * earlier owner if there is one; the next byte raises the interrupt again. A thread woken by the callback runs once the handler
 * returns.
 */
[[gnu::hot]] void isr_uart0(void)
{
    if (handover_from != nullptr) {
        uint8_t byte;
        while (uart_rx_backlog(UART_DEV(0), handover_from, &byte) != 0) {
            uart_config.rx_cb(uart_config.arg, byte);
        }
        handover_from = nullptr;
    }
    if (NRF_UART0->EVENTS_RXDRDY == 1) {
        NRF_UART0->EVENTS_RXDRDY = 0;
        uint8_t byte = static_cast<uint8_t>(NRF_UART0->RXD & 0xFF);
        uart_config.rx_cb(uart_config.arg, byte);
    }
#ifdef MODULE_UART_TX_IRQ
    if (tx.done != nullptr && NRF_UART0->EVENTS_TXDRDY != 0) {
        send_next();
    }
#endif
    irq_handler_end();
}
}
