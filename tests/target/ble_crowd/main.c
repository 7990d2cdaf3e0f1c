/*
 * Many boards on one air, one image: the first console line picks the
 * board's part. "beacon": non-connectable advertisements every 50 ms from
 * a static random address drawn from the RNG (its board's seed), with the
 * name "crowd". "scannable": the same, scannable, its scan response's
 * manufacturer data its own address. "observer" and "active": scanning,
 * passive or active, with duplicate filtering, a window of 20 ms every
 * 30 ms, for 1.5 s: a line per advertiser heard, then how many.
 */
#include <stdbool.h>
#include <stdint.h>
#include <stdio.h>

#include "ble/adv.h"
#include "ble/scan.h"
#include "named_case.h"
#include "timer.h"

#define BEACON_INTERVAL_US 50000UL
#define SCAN_INTERVAL_US   30000UL
#define SCAN_WINDOW_US     20000UL
#define OBSERVE_US         1500000UL

static void advertise(uint8_t pdu_type)
{
    static ble_ad_t data = BLE_AD_INIT, rsp = BLE_AD_INIT;
    static ble_addr_t addr;
    addr = ble_addr_random_static();
    ble_ad_add_name(&data, "crowd");
    ble_ad_add_manufacturer(&rsp, BLE_COMPANY_TEST, addr.bytes, sizeof(addr.bytes));
    const ble_adv_params_t params = {pdu_type, BEACON_INTERVAL_US,
                                     &data,    pdu_type == BLE_PDU_ADV_SCAN_IND ? &rsp : NULL,
                                     NULL,     NULL,
                                     &addr};
    char text[BLE_ADDR_TEXT_SIZE];
    printf("beacon %s: %d\n", ble_addr_format(&addr, text), ble_adv_start(&params));
}

static void beacon(void)
{
    advertise(BLE_PDU_ADV_NONCONN_IND);
}

static void scannable(void)
{
    advertise(BLE_PDU_ADV_SCAN_IND);
}

static void print_report(const ble_scan_report_t *r)
{
    char text[BLE_ADDR_TEXT_SIZE];
    printf("seen %s name \"%.*s\"", ble_addr_format(&r->addr, text), (int)r->fields.name_len,
           r->fields.name ? r->fields.name : "");
    if (r->has_scan_rsp && r->fields.has_manufacturer && r->fields.manufacturer_len == 6) {
        const ble_addr_t in_rsp = {{r->fields.manufacturer[0], r->fields.manufacturer[1],
                                    r->fields.manufacturer[2], r->fields.manufacturer[3],
                                    r->fields.manufacturer[4], r->fields.manufacturer[5]},
                                   BLE_ADDR_RANDOM};
        printf(" response from %s\n", ble_addr_format(&in_rsp, text));
    }
    else {
        printf(" %s\n", r->has_scan_rsp ? "with another response" : "alone");
    }
}

static void scan(bool active)
{
    const ble_scan_params_t params = {active, true, SCAN_INTERVAL_US, SCAN_WINDOW_US};
    printf("%s observer: %d\n", active ? "active" : "passive", ble_scan_start(&params));
    static ble_scan_report_t report;
    unsigned heard = 0;
    const uint64_t end = timer_now_us() + OBSERVE_US;
    for (uint64_t now = timer_now_us(); now < end; now = timer_now_us()) {
        if (ble_scan_read(&report, end - now) == 0) {
            print_report(&report);
            heard++;
        }
    }
    ble_scan_stop();
    const ble_scan_stats_t stats = ble_scan_stats();
    printf("observer: %u advertisers, %lu dropped\n", heard, (unsigned long)stats.dropped);
}

static void observer(void)
{
    scan(false);
}

static void active(void)
{
    scan(true);
}

int main(void)
{
    static const named_case_t cases[] = {
        {"beacon", beacon}, {"scannable", scannable}, {"observer", observer}, {"active", active}};
    named_case_run(cases, sizeof(cases) / sizeof(cases[0]));
    puts("crowd: done");
    return 0;
}
