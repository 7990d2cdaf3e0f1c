/*
 * The advertiser (ble/adv.h). Each event sends the advertisement on 37, 38
 * and 39 in turn; a scannable one listens after each for a scan request,
 * and answers one addressed to it with the scan response through the
 * radio's turnaround, on the same channel, before going on
 * (research/radio-facts.md, 5). Events start interval + advDelay after
 * the previous one's start; advDelay is 0-10 ms from one RNG byte, in steps
 * of 10000/255 us.
 */
#include <cerrno>
#include <cstring>

#include "ble/adv.h"
#include "irq.h"
#include "periph/hwrng.h"
#include "periph/radio.h"
#include "radio_owner.h"
#include "timer.h"

namespace {

// ble_adv_start claims the radio, copies the parameters into the state below and begins the first
// event itself; event_timer begins the later ones. Within an event on_radio drives the sequence:
// when a channel is finished it calls next_channel, which sends on the following one or lets
// event_end set the timer again. New data only raises changed, and the PDUs are rebuilt when the
// next event begins. The API functions disable interrupts around state that the callbacks also
// use.
constexpr unsigned first_channel = 37, last_channel = 39;
constexpr uint32_t adv_delay_max_us = 10000;
// A scan request carries two addresses, the scanner's and then the advertiser's.
constexpr uint8_t scan_req_length = 2 * BLE_PDU_ADDR_LEN;

bool running;
bool scannable;
ble_adv_event_cb_t on_event;
void *event_arg;
uint32_t interval_us;
ble_addr_t own;
radio_packet_t adv_pdu, rsp_pdu, request;
ble_ad_t data, rsp_data;
bool changed; /* data or rsp_data is new: build the PDUs again */
unsigned channel;
uint64_t event_start_us;
tarn_timer_t event_timer;
ble_adv_stats_t stats;

// TXADD is always set because own is always random: ble_adv_start refuses other types, and
// ble_addr_own returns a random one.
void build(radio_packet_t *pdu, uint8_t type, const ble_ad_t *ad)
{
    pdu->header = static_cast<uint8_t>(type | BLE_PDU_TXADD);
    memcpy(pdu->payload, own.bytes, BLE_PDU_ADDR_LEN);
    memcpy(pdu->payload + BLE_PDU_ADDR_LEN, ad->data, ad->len);
    pdu->length = static_cast<uint8_t>(BLE_PDU_ADDR_LEN + ad->len);
}

void send_on(unsigned ch)
{
    channel = ch;
    if (scannable) {
        radio_send(ch, &adv_pdu, &request, ble::reply_window_us, RADIO_ANSWERABLE);
    }
    else {
        radio_send(ch, &adv_pdu, nullptr, 0, 0);
    }
}

void event_begin(void *)
{
    // Between events neither PDU is on the air, so this is where they can be rewritten; all three
    // channels of an event then carry the same data.
    if (changed) {
        build(&adv_pdu, scannable ? BLE_PDU_ADV_SCAN_IND : BLE_PDU_ADV_NONCONN_IND, &data);
        build(&rsp_pdu, BLE_PDU_SCAN_RSP, &rsp_data);
        changed = false;
    }
    send_on(first_channel);
}

void event_end()
{
    stats.events = stats.events + 1;
    if (on_event != nullptr) {
        on_event(stats.events, event_arg);
    }
    uint8_t random;
    hwrng_read(&random, 1);
    // A byte of 0 gives no delay, 128 gives 5019 us and 255 the full 10000 us.
    const uint64_t delay_us = uint64_t(random) * adv_delay_max_us / 255;
    const uint64_t now = timer_now_us();
    // Counts from the planned start, not from now, so the time spent on the channels does not add
    // to the interval.
    event_start_us = event_start_us + interval_us + delay_us;
    // If that moment has already passed, the next event starts at once and the schedule goes on
    // from there, with no burst to catch up.
    if (event_start_us < now) {
        event_start_us = now;
    }
    timer_set_at(&event_timer, event_start_us);
}

void next_channel()
{
    if (channel < last_channel) {
        send_on(channel + 1);
    }
    else {
        event_end();
    }
}

// The request must name this advertiser: RXADD set, since own is random, and own's bytes in the
// second address.
bool request_for_us(const radio_packet_t *p)
{
    return radio_rx_info().crc_ok && (p->header & BLE_PDU_TYPE_MASK) == BLE_PDU_SCAN_REQ &&
           p->length == scan_req_length && (p->header & BLE_PDU_RXADD) != 0 &&
           memcmp(p->payload + BLE_PDU_ADDR_LEN, own.bytes, BLE_PDU_ADDR_LEN) == 0;
}

void on_radio(radio_event_t event, const radio_packet_t *packet, void *)
{
    if (!running) {
        return;
    }
    switch (event) {
    case RADIO_EVENT_SENT:
        // The channel is not finished yet; a reception or a timeout follows and moves the event
        // on.
        if (packet == &adv_pdu && scannable) {
            return; /* listening for a request */
        }
        if (packet == &rsp_pdu) {
            stats.scan_responses = stats.scan_responses + 1;
        }
        break;
    case RADIO_EVENT_RECEIVED:
        if (request_for_us(packet)) {
            stats.scan_requests = stats.scan_requests + 1;
            // On 0 the response is on its way and its SENT event goes on to the next channel.
            // Otherwise the request is given up and the next channel follows now.
            if (radio_answer(&rsp_pdu, nullptr, 0, 0) == 0) {
                return;
            }
        }
        break;
    case RADIO_EVENT_TIMEOUT:
        break;
    }
    next_channel();
}

bool fits(const ble_ad_t *ad)
{
    return ad == nullptr || ad->len <= BLE_AD_MAX;
}

} // namespace

extern "C" {

int ble_adv_start(const ble_adv_params_t *params)
{
    // A scan response is refused for the non-scannable type, which never listens for a request.
    if (params == nullptr ||
        (params->pdu_type != BLE_PDU_ADV_NONCONN_IND && params->pdu_type != BLE_PDU_ADV_SCAN_IND) ||
        params->interval_us < BLE_ADV_INTERVAL_MIN_US ||
        params->interval_us > BLE_ADV_INTERVAL_MAX_US || !fits(params->data) ||
        !fits(params->scan_rsp) ||
        (params->pdu_type == BLE_PDU_ADV_NONCONN_IND && params->scan_rsp != nullptr) ||
        (params->addr != nullptr && params->addr->type != BLE_ADDR_RANDOM)) {
        return -EINVAL;
    }
    // running is tested separately because radio_claim also succeeds for the user that already has
    // the radio.
    if (running || !ble::radio_claim(ble::radio_user::advertiser)) {
        return -EBUSY;
    }
    scannable = params->pdu_type == BLE_PDU_ADV_SCAN_IND;
    interval_us = params->interval_us;
    on_event = params->on_event;
    event_arg = params->arg;
    own = params->addr != nullptr ? *params->addr : ble_addr_own();
    // Both are copied, so the caller's buffers may go once this returns; absent data leaves an
    // empty one.
    ble_ad_init(&data);
    ble_ad_init(&rsp_data);
    if (params->data != nullptr) {
        data = *params->data;
    }
    if (params->scan_rsp != nullptr) {
        rsp_data = *params->scan_rsp;
    }
    changed = true;
    stats = {};
    timer_init(&event_timer, event_begin, nullptr);
    radio_init(on_radio, nullptr);
    // Must be set before the first send, since on_radio ignores events until then.
    running = true;
    event_start_us = timer_now_us();
    const unsigned state = irq_disable();
    event_begin(nullptr);
    irq_restore(state);
    return 0;
}

int ble_adv_set_data(const ble_ad_t *new_data, const ble_ad_t *new_rsp)
{
    // A null argument leaves that part as it is; otherwise both are checked before either is
    // replaced.
    if (!running || !fits(new_data) || !fits(new_rsp) || (!scannable && new_rsp != nullptr)) {
        return -EINVAL;
    }
    // Keeps event_begin from building a PDU out of half-copied data.
    const unsigned state = irq_disable();
    if (new_data != nullptr) {
        data = *new_data;
    }
    if (new_rsp != nullptr) {
        rsp_data = *new_rsp;
    }
    changed = true;
    irq_restore(state);
    return 0;
}

void ble_adv_stop(void)
{
    const unsigned state = irq_disable();
    if (running) {
        running = false;
        timer_remove(&event_timer);
        radio_stop();
        // Released only after the timer and the radio have stopped, so the next owner finds it
        // idle.
        ble::radio_release(ble::radio_user::advertiser);
    }
    irq_restore(state);
}

ble_adv_stats_t ble_adv_stats(void)
{
    const unsigned state = irq_disable();
    const ble_adv_stats_t s = stats;
    irq_restore(state);
    return s;
}
}
