/*
 * The RADIO in BLE 1 Mbit mode, driven from its interrupt. Register map and
 * the advertising recipe: research/radio-facts.md, 1-2; the turnaround
 * between a packet and its answer is the chip's own: END_DISABLE with
 * DISABLED_TXEN or DISABLED_RXEN, READY_START, and TIFS (the same notes,
 * 3), so the CPU only has to point PACKETPTR at the answer before the
 * ramp-up ends. TIMER0 at 1 MHz closes a reply window that heard no
 * address.
 *
 * Phases: `sending` from TXEN to END, `listening` from RXEN on, `stopping`
 * from a DISABLE (ours or END_DISABLE's) to the DISABLED event. A DISABLED
 * event in another phase is a turnaround's and is only cleared.
 */
#include <cerrno>
#include <cstdint>

#include "cpu.h"
#include "irq.h"
#include "periph/radio.h"

namespace {

constexpr uint32_t short_ready_start = 1U << 0, short_end_disable = 1U << 1,
                   short_disabled_txen = 1U << 2, short_disabled_rxen = 1U << 3,
                   short_address_rssistart = 1U << 4;
constexpr uint32_t int_end = 1U << 3, int_disabled = 1U << 4;
constexpr uint32_t mode_ble_1mbit = 3;
constexpr uint32_t pcnf0_ble = 8U | (1U << 8); /* LENGTH 8 bits, S0 1 byte, no S1 */
constexpr uint32_t pcnf1_ble = RADIO_PAYLOAD_MAX | (3U << 16) | (1U << 25); /* BALEN 3, WHITEEN */
constexpr uint32_t crccnf_ble = 3U | (1U << 8);                             /* 3 bytes, SKIPADDR */
constexpr uint32_t crc_poly_ble = 0x00065B;
constexpr uint32_t modecnf0_fast_center = 1U | (2U << 8); /* fast ramp-up, DTX center */
constexpr uint32_t state_disabled = 0;
constexpr uint32_t timer_1mhz = 4, timer_32bit = 3;
constexpr uint32_t timer_compare0_clear_stop = (1U << 0) | (1U << 8);
constexpr uint32_t timer_int_compare0 = 1U << 16;
/* TXPOWER's steps, in dBm, highest first. */
constexpr int8_t tx_power_steps[] = {4, 3, 0, -4, -8, -12, -16, -20, -40};

enum class phase : uint8_t { idle, sending, listening, stopping };

struct operation {
    bool valid;
    uint8_t channel;
    const radio_packet_t *tx; /* null: listen */
    radio_packet_t *rx;       /* the listening buffer, or the reply's */
    uint32_t window_us;
    unsigned flags;
};

radio_cb_t callback;
void *callback_arg;
phase now;
operation current; /* what the radio does */
operation next;    /* started once the radio is disabled */
operation base;    /* the listening to go back to after an answer */
bool reply_wait;   /* listening for the reply of the packet sent */
bool may_answer;   /* inside the callback of an answerable packet */
bool answered;
radio_rx_info_t last;

bool in_ram(const void *p)
{
    return (reinterpret_cast<uintptr_t>(p) & 0xE0000000U) == 0x20000000U;
}

uint32_t address_of(const void *p)
{
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p));
}

void window_stop()
{
    NRF_TIMER0->TASKS_STOP = 1;
    NRF_TIMER0->EVENTS_COMPARE[0] = 0;
}

void window_start(uint32_t us)
{
    NRF_TIMER0->TASKS_CLEAR = 1;
    NRF_TIMER0->CC[0] = us;
    NRF_TIMER0->EVENTS_COMPARE[0] = 0;
    NRF_TIMER0->TASKS_START = 1;
}

uint32_t listen_shorts(unsigned flags)
{
    return short_ready_start | short_address_rssistart |
           ((flags & RADIO_ANSWERABLE) ? short_end_disable | short_disabled_txen : 0);
}

/* The radio is disabled: run `op`. */
void start(const operation &op)
{
    current = op;
    reply_wait = false;
    NRF_RADIO->FREQUENCY = radio_channel_mhz(op.channel) - 2400;
    NRF_RADIO->DATAWHITEIV = op.channel; /* bit 6 is always 1 */
    NRF_RADIO->EVENTS_END = 0;
    NRF_RADIO->EVENTS_DISABLED = 0;
    if (op.tx != nullptr) {
        NRF_RADIO->PACKETPTR = address_of(op.tx);
        NRF_RADIO->SHORTS = short_ready_start | short_end_disable |
                            (op.rx != nullptr ? short_disabled_rxen | short_address_rssistart : 0);
        now = phase::sending;
        NRF_RADIO->TASKS_TXEN = 1;
    }
    else {
        NRF_RADIO->PACKETPTR = address_of(op.rx);
        NRF_RADIO->SHORTS = listen_shorts(op.flags);
        now = phase::listening;
        NRF_RADIO->TASKS_RXEN = 1;
    }
}

/* Whatever runs ends; `then` (if valid) starts once the radio is disabled.
 * Interrupts masked. */
void replace(const operation &then)
{
    next = then;
    window_stop();
    NRF_RADIO->SHORTS = 0;
    if (now == phase::idle) {
        if (next.valid) {
            next.valid = false;
            start(then);
        }
        return;
    }
    now = phase::stopping;
    NRF_RADIO->TASKS_DISABLE = 1;
}

int check(unsigned channel, const radio_packet_t *packet, const radio_packet_t *reply,
          uint32_t window_us)
{
    if (channel > 39 || packet == nullptr || !in_ram(packet) ||
        (reply != nullptr && (!in_ram(reply) || window_us == 0))) {
        return -EINVAL;
    }
    return 0;
}

void on_sent()
{
    if (current.rx == nullptr) {
        now = phase::stopping; /* END_DISABLE */
        callback(RADIO_EVENT_SENT, current.tx, callback_arg);
        return;
    }
    /* SHORTS change once DISABLED_RXEN has turned the radio round. */
    NRF_RADIO->PACKETPTR = address_of(current.rx);
    NRF_RADIO->EVENTS_ADDRESS = 0;
    now = phase::listening;
    reply_wait = true;
    window_start(current.window_us);
    callback(RADIO_EVENT_SENT, current.tx, callback_arg);
}

void on_received()
{
    window_stop();
    last.crc_ok = NRF_RADIO->CRCSTATUS == 1;
    last.rssi = static_cast<int8_t>(-static_cast<int>(NRF_RADIO->RSSISAMPLE & 0x7F));
    last.channel = current.channel;
    const bool answerable = (current.flags & RADIO_ANSWERABLE) != 0;
    radio_packet_t *packet = current.rx;
    if (answerable) {
        /* END_DISABLE, then DISABLED_TXEN: that DISABLED is the turnaround's. */
        while (NRF_RADIO->EVENTS_DISABLED == 0) {
        }
        NRF_RADIO->EVENTS_DISABLED = 0;
    }
    else if (reply_wait) {
        now = phase::stopping; /* END_DISABLE */
    }
    may_answer = answerable;
    answered = false;
    callback(RADIO_EVENT_RECEIVED, packet, callback_arg);
    may_answer = false;
    if (answered || now != phase::listening) {
        return;
    }
    if (answerable) {
        /* Not answered: leave the ramp-up; listening resumes once disabled. */
        NRF_RADIO->SHORTS = 0;
        now = phase::stopping;
        NRF_RADIO->TASKS_DISABLE = 1;
    }
    else {
        NRF_RADIO->TASKS_START = 1;
    }
}

void on_disabled()
{
    now = phase::idle;
    if (next.valid) {
        next.valid = false;
        start(next);
    }
    else if (base.valid) {
        start(base);
    }
}

} // namespace

extern "C" {

int radio_init(radio_cb_t cb, void *arg)
{
    if (cb == nullptr) {
        return -EINVAL;
    }
    callback = cb;
    callback_arg = arg;
    now = phase::idle;
    next.valid = false;
    base.valid = false;
    NRF_RADIO->POWER = 0; /* off then on: every register at its reset value */
    NRF_RADIO->POWER = 1;
    NRF_RADIO->MODE = mode_ble_1mbit;
    NRF_RADIO->MODECNF0 = modecnf0_fast_center;
    NRF_RADIO->PCNF0 = pcnf0_ble;
    NRF_RADIO->PCNF1 = pcnf1_ble;
    NRF_RADIO->TXADDRESS = 0;
    NRF_RADIO->RXADDRESSES = 1;
    NRF_RADIO->CRCCNF = crccnf_ble;
    NRF_RADIO->CRCPOLY = crc_poly_ble;
    NRF_RADIO->TIFS = RADIO_TIFS_US;
    radio_set_access_address(RADIO_ADV_ACCESS_ADDRESS, RADIO_ADV_CRC_INIT);
    NRF_RADIO->INTENSET = int_end | int_disabled;

    NRF_TIMER0->TASKS_STOP = 1;
    NRF_TIMER0->PRESCALER = timer_1mhz;
    NRF_TIMER0->BITMODE = timer_32bit;
    NRF_TIMER0->SHORTS = timer_compare0_clear_stop;
    NRF_TIMER0->INTENSET = timer_int_compare0;
    NVIC_EnableIRQ(RADIO_IRQn);
    NVIC_EnableIRQ(TIMER0_IRQn);
    return 0;
}

int radio_set_access_address(uint32_t access_address, uint32_t crc_init)
{
    if (now != phase::idle) {
        return -EBUSY;
    }
    /* BALEN 3: the base's top three bytes, then the prefix byte. */
    NRF_RADIO->BASE0 = access_address << 8;
    NRF_RADIO->PREFIX0 = access_address >> 24;
    NRF_RADIO->CRCINIT = crc_init & 0xFFFFFFU;
    return 0;
}

void radio_set_tx_power(int dbm)
{
    int8_t step = tx_power_steps[sizeof(tx_power_steps) - 1];
    for (int8_t s : tx_power_steps) {
        if (s <= dbm) {
            step = s;
            break;
        }
    }
    NRF_RADIO->TXPOWER = static_cast<uint8_t>(step);
}

int radio_send(unsigned channel, const radio_packet_t *packet, radio_packet_t *reply,
               uint32_t window_us, unsigned flags)
{
    const int bad = check(channel, packet, reply, window_us);
    if (bad) {
        return bad;
    }
    const unsigned state = irq_disable();
    base.valid = false;
    replace({true, static_cast<uint8_t>(channel), packet, reply, window_us, flags});
    irq_restore(state);
    return 0;
}

int radio_listen(unsigned channel, radio_packet_t *buffer, unsigned flags)
{
    if (channel > 39 || buffer == nullptr || !in_ram(buffer)) {
        return -EINVAL;
    }
    const unsigned state = irq_disable();
    base = {true, static_cast<uint8_t>(channel), nullptr, buffer, 0, flags};
    replace(base);
    irq_restore(state);
    return 0;
}

int radio_answer(const radio_packet_t *packet, radio_packet_t *reply, uint32_t window_us,
                 unsigned flags)
{
    if (!may_answer || answered) {
        return -EPERM;
    }
    const int bad = check(current.channel, packet, reply, window_us);
    if (bad) {
        return bad;
    }
    /* The radio ramps up to send: it reads the packet at READY_START. */
    current = {true, current.channel, packet, reply, window_us, flags};
    NRF_RADIO->PACKETPTR = address_of(packet);
    NRF_RADIO->SHORTS = short_ready_start | short_end_disable |
                        (reply != nullptr ? short_disabled_rxen | short_address_rssistart : 0);
    reply_wait = false;
    now = phase::sending;
    answered = true;
    return 0;
}

void radio_stop(void)
{
    const unsigned state = irq_disable();
    base.valid = false;
    replace({});
    irq_restore(state);
}

radio_rx_info_t radio_rx_info(void)
{
    return last;
}

void isr_radio(void)
{
    if (NRF_RADIO->EVENTS_END) {
        NRF_RADIO->EVENTS_END = 0;
        if (now == phase::sending) {
            on_sent();
        }
        else if (now == phase::listening) {
            on_received();
        }
    }
    if (NRF_RADIO->EVENTS_DISABLED) {
        NRF_RADIO->EVENTS_DISABLED = 0;
        (void)NRF_RADIO->EVENTS_DISABLED; /* let the clear land before leaving */
        if (now == phase::stopping && NRF_RADIO->STATE == state_disabled) {
            on_disabled();
        }
        else if (now == phase::listening && reply_wait) {
            NRF_RADIO->SHORTS = listen_shorts(current.flags) | short_end_disable;
        }
    }
    irq_handler_end();
}

/* The reply window closed: if no packet's address began, stop listening. */
void isr_timer0(void)
{
    NRF_TIMER0->EVENTS_COMPARE[0] = 0;
    (void)NRF_TIMER0->EVENTS_COMPARE[0];
    if (now == phase::listening && reply_wait && NRF_RADIO->EVENTS_ADDRESS == 0) {
        NRF_RADIO->SHORTS = 0;
        now = phase::stopping;
        NRF_RADIO->TASKS_DISABLE = 1;
        callback(RADIO_EVENT_TIMEOUT, current.rx, callback_arg);
    }
    irq_handler_end();
}
}
