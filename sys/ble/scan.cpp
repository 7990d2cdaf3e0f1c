/*
 * The scanner (ble/scan.h). A timer starts each scan interval on the next
 * advertising channel and another ends its window. Receptions are handled
 * in the radio's interrupt: an advertisement is reported at once, or, when
 * scanning actively and the advertiser is scannable, answered T_IFS later
 * with a scan request and held until the scan response from that same
 * advertiser arrives in the reply window; with none, nothing is reported
 * and the next advertisement asks again. PDU layout: research/radio-facts.md, 5.
 */
#include <cerrno>
#include <cstring>

#include "ble/scan.h"
#include "dup_filter.h"
#include "irq.h"
#include "periph/radio.h"
#include "radio_owner.h"
#include "sema.h"
#include "timer.h"

namespace {

// listen_next opens a listening window for each interval and on_radio sorts what arrives by the
// buffer it came in: advertisements go to on_advertisement, replies to on_scan_response. Both work
// on the one pending report, which queue_report copies into a ring and announces through ready.
// ble_scan_read, on the caller's side, waits for ready, takes the oldest report and only then
// parses its data. The ring and the counters are shared with the interrupt, so readers disable
// interrupts while they copy.
constexpr unsigned first_channel = 37, last_channel = 39;

bool running;
ble_scan_params_t params;
ble_addr_t own;
radio_packet_t received, response, request;
unsigned channel;
tarn_timer_t interval_timer, window_timer;
ble_dup_filter_t filter;
ble_scan_stats_t stats;
/* The advertisement being reported (held while its scan request runs). */
ble_scan_report_t pending;
bool pending_request;
uint32_t pending_digest;
ble_scan_report_t queue[BLE_SCAN_QUEUE];
unsigned head, queued;
// Counts the reports in queue, in step with queued.
sema_t ready = SEMA_INIT(0, BLE_SCAN_QUEUE);

void listen_next(void *)
{
    // ble_scan_start sets channel to 39, so the first call wraps to 37.
    channel = channel >= last_channel ? first_channel : channel + 1;
    // A reply still awaited on the old channel can no longer come.
    pending_request = false;
    radio_listen(channel, &received, params.active ? RADIO_ANSWERABLE : 0);
    // When the window fills the interval no end is needed: listening runs on until the next
    // interval changes the channel.
    if (params.window_us < params.interval_us) {
        timer_set(&window_timer, params.window_us);
    }
}

void window_end(void *)
{
    pending_request = false;
    radio_stop();
}

ble_addr_t sender(const radio_packet_t *p)
{
    ble_addr_t addr;
    memcpy(addr.bytes, p->payload, BLE_PDU_ADDR_LEN);
    addr.type = (p->header & BLE_PDU_TXADD) ? BLE_ADDR_RANDOM : BLE_ADDR_PUBLIC;
    return addr;
}

// The lower bound keeps the length minus the address from wrapping below zero; the upper one
// bounds the copies into the report.
bool legacy_length(const radio_packet_t *p)
{
    return p->length >= BLE_PDU_ADDR_LEN && p->length <= BLE_PDU_LEGACY_MAX;
}

void queue_report()
{
    // When the ring is full the new report is dropped and the queued ones stay. It is not
    // remembered in the filter either, so the same advertisement can be reported later.
    if (queued == BLE_SCAN_QUEUE) {
        stats.dropped = stats.dropped + 1;
        return;
    }
    // With room for 8, head at 6 and 3 queued, the next slot is (6 + 3) % 8 = 1.
    queue[(head + queued) % BLE_SCAN_QUEUE] = pending;
    queued = queued + 1;
    stats.reports = stats.reports + 1;
    if (params.filter_duplicates) {
        ble_dup_filter_remember(&filter, &pending.addr, pending_digest);
    }
    sema_post(&ready);
}

void request_scan_response()
{
    // TXADD describes own, which is random; RXADD repeats the advertiser's address type, which it
    // needs to recognise the request as its own.
    request.header =
        static_cast<uint8_t>(BLE_PDU_SCAN_REQ | BLE_PDU_TXADD |
                             (pending.addr.type == BLE_ADDR_RANDOM ? BLE_PDU_RXADD : 0));
    request.length = 2 * BLE_PDU_ADDR_LEN;
    memcpy(request.payload, own.bytes, BLE_PDU_ADDR_LEN);
    memcpy(request.payload + BLE_PDU_ADDR_LEN, pending.addr.bytes, BLE_PDU_ADDR_LEN);
    // If the answer cannot be sent, pending is simply abandoned and the advertiser is asked again
    // at its next advertisement.
    if (radio_answer(&request, &response, ble::reply_window_us, 0) == 0) {
        pending_request = true;
        stats.scan_requests = stats.scan_requests + 1;
    }
}

void on_advertisement(const radio_packet_t *p, const radio_rx_info_t &info)
{
    const uint8_t type = p->header & BLE_PDU_TYPE_MASK;
    if ((type != BLE_PDU_ADV_IND && type != BLE_PDU_ADV_NONCONN_IND &&
         type != BLE_PDU_ADV_SCAN_IND) ||
        !legacy_length(p)) {
        return;
    }
    stats.received = stats.received + 1;
    const ble_addr_t addr = sender(p);
    const uint8_t len = static_cast<uint8_t>(p->length - BLE_PDU_ADDR_LEN);
    // The digest covers the advertisement only, so a change in the scan response alone does not
    // bring a new report.
    const uint32_t digest = ble_dup_digest(type, p->payload + BLE_PDU_ADDR_LEN, len);
    if (params.filter_duplicates && ble_dup_filter_seen(&filter, &addr, digest)) {
        return;
    }
    pending.addr = addr;
    pending.rssi = info.rssi;
    pending.pdu_type = type;
    pending.channel = info.channel;
    pending.data_len = len;
    memcpy(pending.data, p->payload + BLE_PDU_ADDR_LEN, len);
    pending.has_scan_rsp = false;
    pending.scan_rsp_len = 0;
    pending_digest = digest;
    // A non-connectable, non-scannable advertiser answers no requests, so its report is complete
    // already.
    if (params.active && type != BLE_PDU_ADV_NONCONN_IND) {
        request_scan_response();
    }
    else {
        queue_report();
    }
}

void on_scan_response(const radio_packet_t *p, const radio_rx_info_t &info)
{
    // The window or the interval may have ended the request meanwhile.
    if (!pending_request) {
        return;
    }
    pending_request = false;
    if (!info.crc_ok) {
        stats.crc_errors = stats.crc_errors + 1;
        return;
    }
    if ((p->header & BLE_PDU_TYPE_MASK) != BLE_PDU_SCAN_RSP || !legacy_length(p)) {
        return;
    }
    const ble_addr_t addr = sender(p);
    // Another advertiser's response must not be joined to the held advertisement.
    if (!ble_addr_equal(&addr, &pending.addr)) {
        return;
    }
    stats.scan_responses = stats.scan_responses + 1;
    pending.has_scan_rsp = true;
    pending.scan_rsp_len = static_cast<uint8_t>(p->length - BLE_PDU_ADDR_LEN);
    memcpy(pending.scan_rsp, p->payload + BLE_PDU_ADDR_LEN, pending.scan_rsp_len);
    queue_report();
}

void on_radio(radio_event_t event, const radio_packet_t *packet, void *)
{
    if (!running) {
        return;
    }
    // No reply came, so the held advertisement is dropped unreported and stays out of the filter.
    if (event == RADIO_EVENT_TIMEOUT) {
        pending_request = false;
        return;
    }
    if (event != RADIO_EVENT_RECEIVED) {
        return;
    }
    const radio_rx_info_t info = radio_rx_info();
    if (packet == &response) {
        on_scan_response(packet, info);
    }
    else if (!info.crc_ok) {
        stats.crc_errors = stats.crc_errors + 1;
    }
    else {
        on_advertisement(packet, info);
    }
}

} // namespace

extern "C" {

int ble_scan_start(const ble_scan_params_t *p)
{
    // A window as long as the interval is allowed and means continuous listening.
    if (p == nullptr || p->window_us == 0 || p->window_us > p->interval_us) {
        return -EINVAL;
    }
    // radio_claim would succeed again for the scanner, so a second start is caught by running.
    if (running || !ble::radio_claim(ble::radio_user::scanner)) {
        return -EBUSY;
    }
    params = *p;
    own = ble_addr_own();
    ble_dup_filter_clear(&filter);
    stats = {};
    channel = last_channel;
    timer_init(&interval_timer, listen_next, nullptr);
    timer_init(&window_timer, window_end, nullptr);
    radio_init(on_radio, nullptr);
    running = true;
    // The first window opens at once, and no radio or timer interrupt can come between it and the
    // start of the periodic timer.
    const unsigned state = irq_disable();
    listen_next(nullptr);
    timer_set_periodic(&interval_timer, params.interval_us);
    irq_restore(state);
    return 0;
}

void ble_scan_stop(void)
{
    const unsigned state = irq_disable();
    if (running) {
        running = false;
        timer_remove(&interval_timer);
        timer_remove(&window_timer);
        radio_stop();
        // Comes last, when neither timer can start the radio again.
        ble::radio_release(ble::radio_user::scanner);
    }
    irq_restore(state);
}

// Reports queued before a stop can still be read afterwards. The pointers in fields lead into this
// report's own buffers, so a copy of the struct still points into the original.
int ble_scan_read(ble_scan_report_t *report, uint64_t timeout_us)
{
    // Each post follows a queued report, so a successful wait means the ring is not empty and head
    // is valid.
    if ((timeout_us == BLE_SCAN_FOREVER ? sema_wait(&ready)
                                        : sema_wait_timeout(&ready, timeout_us)) != 0) {
        return -ETIMEDOUT;
    }
    const unsigned state = irq_disable();
    *report = queue[head];
    head = (head + 1) % BLE_SCAN_QUEUE;
    queued = queued - 1;
    irq_restore(state);
    // Cleared once for both parses: the scan response adds to the advertisement's fields and
    // replaces those it repeats, as when a complete name follows a short one.
    memset(&report->fields, 0, sizeof(report->fields));
    // Malformed data does not fail the read; the report is returned with the fields found before
    // the error.
    report->malformed = ble_ad_parse(report->data, report->data_len, &report->fields) != 0;
    if (report->has_scan_rsp &&
        ble_ad_parse(report->scan_rsp, report->scan_rsp_len, &report->fields) != 0) {
        report->malformed = true;
    }
    return 0;
}

ble_scan_stats_t ble_scan_stats(void)
{
    const unsigned state = irq_disable();
    const ble_scan_stats_t s = stats;
    irq_restore(state);
    return s;
}
}
