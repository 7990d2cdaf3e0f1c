/*
 * Advertising events for make bench: a second of non-connectable events
 * every 100 ms, ble_adv_stop(), then a second of scannable ones (each
 * channel followed by its reply window, no scanner answering), then System
 * OFF. The bench reads the events' CPU and radio time from the probe's
 * timeline.
 */
#include <stdio.h>

#include "ble/adv.h"
#include "cpu.h"
#include "timer.h"

#define INTERVAL_US 100000UL

static void advertise(uint8_t pdu_type, const ble_ad_t *data, const ble_ad_t *rsp)
{
    const ble_adv_params_t params = {pdu_type, INTERVAL_US, data, rsp, NULL, NULL, NULL};
    if (ble_adv_start(&params) != 0) {
        puts("bench-ble-adv: cannot advertise");
        return;
    }
    timer_sleep(1000000);
    ble_adv_stop();
    const ble_adv_stats_t stats = ble_adv_stats();
    printf("bench-ble-adv: %lu events\n", (unsigned long)stats.events);
}

int main(void)
{
    static ble_ad_t data = BLE_AD_INIT, rsp = BLE_AD_INIT;
    const uint8_t counter[4] = {0};
    ble_ad_add_flags(&data, BLE_AD_FLAG_NO_BREDR);
    ble_ad_add_name(&data, "TARN beacon");
    ble_ad_add_manufacturer(&data, BLE_COMPANY_TEST, counter, sizeof(counter));
    ble_ad_add_tx_power(&rsp, 0);
    advertise(BLE_PDU_ADV_NONCONN_IND, &data, NULL);
    advertise(BLE_PDU_ADV_SCAN_IND, &data, &rsp);
    NRF_POWER->SYSTEMOFF = POWER_SYSTEMOFF_SYSTEMOFF_Enter;
    for (;;) {
    }
}
