/*
 * Bluetooth LE scanning (module ble): an observer listening on channels 37,
 * 38 and 39 in turn, one per scan interval, for a scan window of each.
 * Active scanning sends a scan request to each scannable advertiser and
 * reports its advertisement with the scan response that answered it.
 * Reports queue up for a thread to read (ble_scan_read); with duplicate
 * filtering an advertiser is reported again only when what it advertises
 * changes.
 */
#ifndef BLE_SCAN_H
#define BLE_SCAN_H

#include <stdbool.h>
#include <stdint.h>

#include "ble/ad.h"
#include "ble/addr.h"
#include "ble/pdu.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Reports waiting to be read; a report finding the queue full is dropped
 * (and counted), and its advertiser reported at a later advertisement. */
#define BLE_SCAN_QUEUE 8

typedef struct {
    bool active; /* send scan requests */
    bool filter_duplicates;
    uint32_t interval_us; /* each interval listens on the next channel */
    uint32_t window_us;   /* of each interval; 1 to interval_us */
} ble_scan_params_t;

typedef struct {
    ble_addr_t addr;  /* the advertiser's, with its type */
    int8_t rssi;      /* dBm, of the advertisement */
    uint8_t pdu_type; /* BLE_PDU_ADV_IND, _NONCONN_IND or _SCAN_IND */
    uint8_t channel;
    uint8_t data_len;
    uint8_t data[BLE_AD_MAX];
    bool has_scan_rsp;
    uint8_t scan_rsp_len;
    uint8_t scan_rsp[BLE_AD_MAX];
    /* Parsed from data, then scan_rsp; points into this report. */
    ble_ad_fields_t fields;
    bool malformed; /* the data or scan response did not parse whole */
} ble_scan_report_t;

typedef struct {
    uint32_t received; /* advertising PDUs with a good CRC */
    uint32_t crc_errors;
    uint32_t scan_requests;  /* sent */
    uint32_t scan_responses; /* received from the advertiser asked */
    uint32_t reports;        /* queued */
    uint32_t dropped;        /* reports the full queue refused */
} ble_scan_stats_t;

/*
 * Starts scanning at once. Returns 0; -EINVAL for a window of 0 or longer
 * than the interval (the notes this was built from give no other bounds
 * for either, so none is imposed); -EBUSY while the advertiser has the radio or scanning
 * runs. Thread code.
 */
int ble_scan_start(const ble_scan_params_t *params);

/* Stops; reports already queued can still be read. */
void ble_scan_stop(void);

/* ble_scan_read()'s timeout that never ends. */
#define BLE_SCAN_FOREVER UINT64_MAX

/*
 * Takes the oldest report, waiting up to `timeout_us` for one (0: only
 * what is there; BLE_SCAN_FOREVER: until one comes). Returns 0, or
 * -ETIMEDOUT. Thread code.
 */
int ble_scan_read(ble_scan_report_t *report, uint64_t timeout_us);

ble_scan_stats_t ble_scan_stats(void);

#ifdef __cplusplus
}
#endif

#endif /* BLE_SCAN_H */
