/*
 * Many boards on one air, one image: the first console line picks the
 * board's part. "beacon": non-connectable advertisements every 50 ms from
 * a static random address drawn from the RNG (the board's --seed), with
 * the name "crowd". "observer": passive scanning with duplicate filtering
 * for 1.5 s, a line per advertiser heard, then how many it heard.
 */
#include <stdint.h>
#include <stdio.h>

#include "ble/adv.h"
#include "ble/scan.h"
#include "named_case.h"
#include "timer.h"

#define BEACON_INTERVAL_US 50000UL
#define SCAN_INTERVAL_US   30000UL
#define OBSERVE_US         1500000UL

static void beacon(void)
{
    static ble_ad_t data = BLE_AD_INIT;
    static ble_addr_t addr;
    ble_ad_add_name(&data, "crowd");
    addr = ble_addr_random_static();
    const ble_adv_params_t params = {
        BLE_PDU_ADV_NONCONN_IND, BEACON_INTERVAL_US, &data, NULL, NULL, NULL, &addr};
    char text[BLE_ADDR_TEXT_SIZE];
    printf("beacon %s: %d\n", ble_addr_format(&addr, text), ble_adv_start(&params));
}

static void observer(void)
{
    const ble_scan_params_t params = {false, true, SCAN_INTERVAL_US, SCAN_INTERVAL_US};
    printf("observer: %d\n", ble_scan_start(&params));
    static ble_scan_report_t report;
    unsigned heard = 0;
    const uint64_t end = timer_now_us() + OBSERVE_US;
    for (uint64_t now = timer_now_us(); now < end; now = timer_now_us()) {
        if (ble_scan_read(&report, end - now) == 0) {
            char text[BLE_ADDR_TEXT_SIZE];
            printf("seen %s name \"%.*s\" %s\n", ble_addr_format(&report.addr, text),
                   (int)report.fields.name_len, report.fields.name ? report.fields.name : "",
                   report.has_scan_rsp ? "with a response" : "alone");
            heard++;
        }
    }
    ble_scan_stop();
    const ble_scan_stats_t stats = ble_scan_stats();
    printf("observer: %u advertisers, %lu scan requests, %lu dropped\n", heard,
           (unsigned long)stats.scan_requests, (unsigned long)stats.dropped);
}

int main(void)
{
    static const named_case_t cases[] = {{"beacon", beacon}, {"observer", observer}};
    named_case_run(cases, sizeof(cases) / sizeof(cases[0]));
    puts("crowd: done");
    return 0;
}
