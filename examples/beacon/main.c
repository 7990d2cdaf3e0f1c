/*
 * A Bluetooth LE beacon: scannable advertisements every 100 ms with the
 * name "TARN beacon" and, as manufacturer data under the test company
 * identifier, a 32-bit little-endian count of the advertising events sent
 * before; the scan response gives the TX power.
 */
#include <stdint.h>
#include <stdio.h>

#include "ble/adv.h"

#define INTERVAL_US 100000UL
#define TX_POWER    0

static ble_ad_t data;

static void build(uint32_t counter)
{
    const uint8_t count[4] = {(uint8_t)counter, (uint8_t)(counter >> 8), (uint8_t)(counter >> 16),
                              (uint8_t)(counter >> 24)};
    ble_ad_init(&data);
    ble_ad_add_flags(&data, BLE_AD_FLAG_NO_BREDR);
    ble_ad_add_name(&data, "TARN beacon");
    ble_ad_add_manufacturer(&data, BLE_COMPANY_TEST, count, sizeof(count));
}

/* Interrupt context, after each event: the next one carries the new count. */
static void on_event(uint32_t events, void *arg)
{
    (void)arg;
    build(events);
    ble_adv_set_data(&data, NULL);
}

int main(void)
{
    static ble_ad_t scan_rsp;
    ble_ad_add_tx_power(&scan_rsp, TX_POWER);
    build(0);
    const ble_adv_params_t params = {
        .pdu_type = BLE_PDU_ADV_SCAN_IND,
        .interval_us = INTERVAL_US,
        .data = &data,
        .scan_rsp = &scan_rsp,
        .on_event = on_event,
        .arg = NULL,
        .addr = NULL,
    };
    const ble_addr_t addr = ble_addr_own();
    char text[BLE_ADDR_TEXT_SIZE];
    const int err = ble_adv_start(&params);
    if (err != 0) {
        printf("beacon: cannot advertise (%d)\n", err);
        return 1;
    }
    printf("beacon %s advertising every %lu ms\n", ble_addr_format(&addr, text),
           (unsigned long)(INTERVAL_US / 1000));
    return 0;
}
