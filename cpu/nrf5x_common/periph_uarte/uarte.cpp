/*
 * The console UART in EasyDMA mode (UARTE0, module periph_uarte, in place
 * of the legacy driver): the same interface, with whole buffers moved by
 * DMA while the CPU is free. EasyDMA reads RAM only, so bytes held in flash
 * go through a RAM copy; MAXCNT is 8 bits, so a transfer is at most 255
 * bytes. Reception is one byte per transfer into two buffers in turn: the
 * ENDRX_STARTRX short restarts the receiver at once on the pointer written
 * after the last RXSTARTED, so no byte waits for the interrupt handler.
 */
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "board.h"
#include "irq.h"
#include "periph/uart.h"

namespace {

struct baud_setting {
    uint32_t rate;
    uint32_t value;
};

/* The UARTE's sourced rates (nrf52_bitfields.h); any other is refused. */
constexpr baud_setting baud_table[] = {
    {9600, UARTE_BAUDRATE_BAUDRATE_Baud9600},
    {115200, UARTE_BAUDRATE_BAUDRATE_Baud115200},
    {250000, UARTE_BAUDRATE_BAUDRATE_Baud250000},
    {1000000, UARTE_BAUDRATE_BAUDRATE_Baud1M},
};

constexpr size_t bounce_size = 128;

/* Written by uart_init before the interrupt is enabled, read by the handler. */
uart_isr_ctx_t uart_config;

/* The receive buffers, filled in turn, and the count of RXSTARTED and
 * ENDRX events seen: buffer n & 1 is the n-th one started and filled. */
uint8_t rx_buf[2];
unsigned rx_started_count, rx_done_count;

/* Bytes from flash on their way to the transmitter. */
uint8_t tx_bounce[bounce_size];

/* A transfer has been started since the UARTE was: its ENDTX tells when the
 * transmitter is free again. ENDTX is left set once a transfer is out, so
 * a writer that interrupted another one sees whether that one is done. */
bool tx_started;

bool in_ram(const uint8_t *data)
{
    return (reinterpret_cast<uintptr_t>(data) & 0xE0000000U) == 0x20000000U;
}

/* Interrupts masked, transmitter free: sends up to one transfer's worth of
 * `data` and returns how many bytes that is. */
size_t start_transfer(const uint8_t *data, size_t len)
{
    size_t count = len < UARTE_MAXCNT_Max ? len : UARTE_MAXCNT_Max;
    if (!in_ram(data)) {
        count = count < bounce_size ? count : bounce_size;
        memcpy(tx_bounce, data, count);
        data = tx_bounce;
    }
    NRF_UARTE0->EVENTS_ENDTX = 0;
    NRF_UARTE0->TXD_PTR = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(data));
    NRF_UARTE0->TXD_MAXCNT = count;
    NRF_UARTE0->TASKS_STARTTX = 1;
    tx_started = true;
    return count;
}

bool tx_busy()
{
    return tx_started && NRF_UARTE0->EVENTS_ENDTX == 0;
}

#ifdef MODULE_UART_TX_IRQ
/* The transfer the ENDTX interrupt carries on; `done` is set while it runs. */
struct {
    const uint8_t *next;
    size_t left;
    uart_tx_done_cb_t done;
    void *arg;
} tx;

/* Interrupt context. The last transfer's ENDTX stays set, as after
 * uart_write, so that a polled writer sees the transmitter free. */
void send_next(void)
{
    if (tx.left > 0) {
        const size_t sent = start_transfer(tx.next, tx.left);
        tx.next = tx.next + sent;
        tx.left = tx.left - sent;
        return;
    }
    NRF_UARTE0->INTENCLR = UARTE_INTENCLR_ENDTX_Msk;
    const uart_tx_done_cb_t done = tx.done;
    tx.done = nullptr;
    done(tx.arg);
}
#endif

}

extern "C" {

/*
 * A bad baud rate is found only after the callback, pins and line settings
 * are stored; the UARTE is then neither enabled nor started.
 */
int uart_init(uart_t uart, uint32_t baudrate, uart_rx_cb_t rx_cb, void *arg)
{
    if (uart >= UART_NUMOF) {
        return UART_NODEV;
    }

    uart_config.rx_cb = rx_cb;
    uart_config.arg = arg;

    NRF_UARTE0->CONFIG = 0; /* no parity, no hardware flow control */
    NRF_P0->DIRSET = 1UL << UART_PIN_TX;
    NRF_P0->DIRCLR = 1UL << UART_PIN_RX;
    NRF_UARTE0->PSEL_TXD = UART_PIN_TX;
    NRF_UARTE0->PSEL_RXD = UART_PIN_RX;
    NRF_UARTE0->PSEL_RTS = UARTE_PSEL_Disconnected;
    NRF_UARTE0->PSEL_CTS = UARTE_PSEL_Disconnected;

    const baud_setting *setting = nullptr;
    for (const baud_setting &candidate : baud_table) {
        if (candidate.rate == baudrate) {
            setting = &candidate;
            break;
        }
    }
    if (setting == nullptr) {
        return UART_NOBAUD;
    }
    NRF_UARTE0->BAUDRATE = setting->value;

    NRF_UARTE0->ENABLE = UARTE_ENABLE_ENABLE_Enabled;
    tx_started = false;
    rx_started_count = 0;
    rx_done_count = 0;
    NRF_UARTE0->EVENTS_RXSTARTED = 0;
    NRF_UARTE0->EVENTS_ENDRX = 0;
    NRF_UARTE0->RXD_PTR = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&rx_buf[0]));
    NRF_UARTE0->RXD_MAXCNT = 1;
    NRF_UARTE0->SHORTS = UARTE_SHORTS_ENDRX_STARTRX_Msk;
    NVIC_EnableIRQ(UART_IRQN);
    NRF_UARTE0->INTENSET = UARTE_INTENSET_ENDRX_Msk | UARTE_INTENSET_RXSTARTED_Msk;
    NRF_UARTE0->TASKS_STARTRX = 1;
    return UART_OK;
}

void uart_write(uart_t uart, const uint8_t *data, size_t len)
{
    if (uart >= UART_NUMOF) {
        return;
    }
    /* As the legacy driver: each transfer waits for the one before it,
     * whoever started that; only the check and the start are masked. */
    while (len > 0) {
        unsigned state;
        for (;;) {
            while (tx_busy()) {
            }
            state = irq_disable();
            if (!tx_busy()) {
                break;
            }
            irq_restore(state);
        }
        const size_t sent = start_transfer(data, len);
        irq_restore(state);
        data = data + sent;
        len = len - sent;
    }
    while (tx_busy()) {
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
    /* A polled writer's transfer is out within 255 frame times. */
    while (tx_busy()) {
    }
    const size_t sent = start_transfer(data, len);
    tx.next = data + sent;
    tx.left = len - sent;
    tx.done = done;
    tx.arg = arg;
    NRF_UARTE0->INTENSET = UARTE_INTENSET_ENDTX_Msk;
    irq_restore(state);
    return 0;
}
#endif

/*
 * ENDRX hands over the byte of the buffer just filled; RXSTARTED points the
 * receiver at the other buffer for the transfer after the one now running.
 */
[[gnu::hot]] void isr_uart0(void)
{
    if (NRF_UARTE0->EVENTS_ENDRX != 0) {
        NRF_UARTE0->EVENTS_ENDRX = 0;
        const uint8_t byte = rx_buf[rx_done_count & 1U];
        rx_done_count = rx_done_count + 1;
        if (NRF_UARTE0->RXD_AMOUNT != 0) {
            uart_config.rx_cb(uart_config.arg, byte);
        }
    }
    if (NRF_UARTE0->EVENTS_RXSTARTED != 0) {
        NRF_UARTE0->EVENTS_RXSTARTED = 0;
        rx_started_count = rx_started_count + 1;
        NRF_UARTE0->RXD_PTR =
            static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&rx_buf[rx_started_count & 1U]));
    }
#ifdef MODULE_UART_TX_IRQ
    if (tx.done != nullptr && NRF_UARTE0->EVENTS_ENDTX != 0) {
        send_next();
    }
#endif
    irq_handler_end();
}
}
