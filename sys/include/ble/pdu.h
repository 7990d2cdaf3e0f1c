/*
 * Bluetooth LE advertising channel PDUs (module ble): the header byte's
 * fields and the PDU types (research/radio-facts.md, 5).
 */
#ifndef BLE_PDU_H
#define BLE_PDU_H

#ifdef __cplusplus
extern "C" {
#endif

#define BLE_PDU_ADV_IND         0
#define BLE_PDU_ADV_DIRECT_IND  1
#define BLE_PDU_ADV_NONCONN_IND 2
#define BLE_PDU_SCAN_REQ        3
#define BLE_PDU_SCAN_RSP        4
#define BLE_PDU_CONNECT_IND     5
#define BLE_PDU_ADV_SCAN_IND    6

/* The header byte: type in bits 0-3, TxAdd (the sender's address is
 * random) bit 6, RxAdd (the addressee's is) bit 7. */
#define BLE_PDU_TYPE_MASK 0x0F
#define BLE_PDU_TXADD     0x40
#define BLE_PDU_RXADD     0x80

/* An advertising PDU's payload: the advertiser's address, then its data. */
#define BLE_PDU_ADDR_LEN   6
#define BLE_PDU_LEGACY_MAX (BLE_PDU_ADDR_LEN + 31)

#ifdef __cplusplus
}
#endif

#endif /* BLE_PDU_H */
