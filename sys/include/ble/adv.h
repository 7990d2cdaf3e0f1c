/*
 * Bluetooth LE advertising (module ble): a broadcaster sending
 * non-connectable or scannable advertisements on channels 37, 38 and 39 in
 * each advertising event, from a static random address (this device's,
 * ble_addr_own, unless another is given), answering the scan requests addressed to it with its scan
 * response T_IFS after them. Events follow each other by the interval plus
 * a random delay of 0-10 ms. Everything runs from interrupts once started.
 */
#ifndef BLE_ADV_H
#define BLE_ADV_H

#include <stdint.h>

#include "ble/ad.h"
#include "ble/addr.h"
#include "ble/pdu.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The interval's bounds, in us. */
#define BLE_ADV_INTERVAL_MIN_US 20000UL
#define BLE_ADV_INTERVAL_MAX_US 10240000UL

/* Called in interrupt context at the end of each advertising event, with
 * the events sent so far (from 1); it may call ble_adv_set_data(). */
typedef void (*ble_adv_event_cb_t)(uint32_t events, void *arg);

typedef struct {
    uint8_t pdu_type;            /* BLE_PDU_ADV_NONCONN_IND or BLE_PDU_ADV_SCAN_IND */
    uint32_t interval_us;        /* BLE_ADV_INTERVAL_MIN_US to _MAX_US */
    const ble_ad_t *data;        /* advertising data; NULL for none */
    const ble_ad_t *scan_rsp;    /* scan response data (scannable only); NULL for none */
    ble_adv_event_cb_t on_event; /* may be NULL */
    void *arg;
    const ble_addr_t *addr; /* a static random address; NULL for ble_addr_own() */
} ble_adv_params_t;

typedef struct {
    uint32_t events;         /* advertising events sent */
    uint32_t scan_requests;  /* requests addressed to this device, with a good CRC */
    uint32_t scan_responses; /* responses sent */
} ble_adv_stats_t;

/*
 * Starts advertising; the first event begins at once. Returns 0; -EINVAL
 * for another PDU type, an interval out of bounds, scan response data
 * for a non-connectable advertiser, or an address that is not random; -EBUSY while the scanner has the radio
 * or advertising runs. The data is copied. Thread code.
 */
int ble_adv_start(const ble_adv_params_t *params);

/* New advertising and scan response data (NULL keeps what is there) from
 * the next event on. Returns 0, or -EINVAL when not advertising, for data
 * longer than BLE_AD_MAX, or for scan response data of a non-connectable
 * advertiser. Threads or interrupts (ble_adv_event_cb_t's callback too). */
int ble_adv_set_data(const ble_ad_t *data, const ble_ad_t *scan_rsp);

/* Stops after nothing more is sent; the radio is free again. */
void ble_adv_stop(void);

ble_adv_stats_t ble_adv_stats(void);

#ifdef __cplusplus
}
#endif

#endif /* BLE_ADV_H */
