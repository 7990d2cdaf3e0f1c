/*
 * A Bluetooth LE scanner: listens on the advertising channels without a
 * pause (a 100 ms window every 100 ms), scanning actively unless built with
 * SCAN_PASSIVE=1, and prints one line per new report:
 *
 *   seen ADDRESS rssi N name "NAME"[ manufacturer CCCC DATA][ tx-power N]
 *        [ service UUUU DATA][ response FIELDS]
 *
 * ADDRESS most significant byte first; CCCC the company identifier and
 * UUUU the service UUID in hexadecimal, DATA the bytes after them in
 * hexadecimal as sent; "response" and the scan response's own fields
 * (name, manufacturer, tx-power, service) when the advertiser answered a
 * scan request. Duplicates are filtered: an advertiser is printed again
 * when its data changes.
 */
#include <stdint.h>
#include <stdio.h>

#include "ble/scan.h"

#define INTERVAL_US 100000UL

static void print_hex(const uint8_t *bytes, unsigned len)
{
    for (unsigned i = 0; i < len; i++) {
        printf("%02x", bytes[i]);
    }
}

static void print_name(const ble_ad_fields_t *f)
{
    printf(" name \"%.*s\"", (int)f->name_len, f->name != NULL ? f->name : "");
}

static void print_others(const ble_ad_fields_t *f)
{
    if (f->has_manufacturer) {
        printf(" manufacturer %04x ", f->company);
        print_hex(f->manufacturer, f->manufacturer_len);
    }
    if (f->has_tx_power) {
        printf(" tx-power %d", f->tx_power);
    }
    if (f->has_service_data) {
        printf(" service %04x ", f->service_uuid);
        print_hex(f->service_data, f->service_data_len);
    }
}

static void print_report(const ble_scan_report_t *r)
{
    char text[BLE_ADDR_TEXT_SIZE];
    ble_ad_fields_t adv = {0};
    ble_ad_parse(r->data, r->data_len, &adv);
    printf("seen %s rssi %d", ble_addr_format(&r->addr, text), r->rssi);
    print_name(&adv);
    print_others(&adv);
    if (r->has_scan_rsp) {
        ble_ad_fields_t rsp = {0};
        ble_ad_parse(r->scan_rsp, r->scan_rsp_len, &rsp);
        printf(" response");
        if (rsp.name != NULL) {
            print_name(&rsp);
        }
        print_others(&rsp);
    }
    printf("\n");
}

int main(void)
{
    const ble_scan_params_t params = {
        .active = !SCAN_PASSIVE,
        .filter_duplicates = true,
        .interval_us = INTERVAL_US,
        .window_us = INTERVAL_US,
    };
    const int err = ble_scan_start(&params);
    if (err != 0) {
        printf("scanner: cannot scan (%d)\n", err);
        return 1;
    }
    printf("scanner: %s scanning\n", params.active ? "active" : "passive");
    for (;;) {
        static ble_scan_report_t report;
        if (ble_scan_read(&report, BLE_SCAN_FOREVER) == 0) {
            print_report(&report);
        }
    }
}
