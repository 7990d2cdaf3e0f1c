/*
 * Bluetooth LE advertising data (module ble): a builder that appends AD
 * structures ([length][type][data], the length counting type and data) to
 * at most BLE_AD_MAX bytes, and a parser for what a scanner receives.
 */
#ifndef BLE_AD_H
#define BLE_AD_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The most advertising or scan response data a legacy PDU carries. */
#define BLE_AD_MAX 31

/* AD types. */
#define BLE_AD_FLAGS         0x01
#define BLE_AD_NAME_SHORT    0x08
#define BLE_AD_NAME_COMPLETE 0x09
#define BLE_AD_TX_POWER      0x0A
#define BLE_AD_SERVICE_DATA  0x16 /* with a 16-bit UUID */
#define BLE_AD_MANUFACTURER  0xFF

/* Flags bits. */
#define BLE_AD_FLAG_LE_LIMITED 0x01
#define BLE_AD_FLAG_LE_GENERAL 0x02
#define BLE_AD_FLAG_NO_BREDR   0x04

/* The company identifier reserved for tests. */
#define BLE_COMPANY_TEST 0xFFFF

/* Data being built; BLE_AD_INIT or ble_ad_init() empties it. */
typedef struct {
    uint8_t len;
    uint8_t data[BLE_AD_MAX];
} ble_ad_t;

#define BLE_AD_INIT                                                                                \
    {                                                                                              \
        0,                                                                                         \
        {                                                                                          \
            0                                                                                      \
        }                                                                                          \
    }

void ble_ad_init(ble_ad_t *ad);

/*
 * Each appends one AD structure. Returns 0; -ENOSPC when it does not fit in
 * what is left (nothing is appended); -EINVAL for a null `ad`, null data
 * with a length, an empty name, or a short name longer than the name. On
 * -ENOSPC, ble_ad_add_short_name() with
 * fewer characters may still fit.
 */
int ble_ad_add(ble_ad_t *ad, uint8_t type, const void *data, size_t len);
int ble_ad_add_flags(ble_ad_t *ad, uint8_t flags);
int ble_ad_add_name(ble_ad_t *ad, const char *name);                   /* complete */
int ble_ad_add_short_name(ble_ad_t *ad, const char *name, size_t len); /* its first len bytes */
int ble_ad_add_tx_power(ble_ad_t *ad, int8_t dbm);
int ble_ad_add_manufacturer(ble_ad_t *ad, uint16_t company, const void *data, size_t len);
int ble_ad_add_service_data(ble_ad_t *ad, uint16_t uuid, const void *data, size_t len);

/*
 * Walks the AD structures of `data`: from *pos, gives the next one's type
 * and value and moves *pos past it. Returns 1 for a structure, 0 at the end
 * (a zero length byte ends the data too), -EBADMSG for a structure running
 * past the end of `data`.
 */
int ble_ad_next(const uint8_t *data, size_t len, size_t *pos, uint8_t *type, const uint8_t **value,
                size_t *value_len);

/* The fields a scanner reports; each pointer points into the data parsed. */
typedef struct {
    bool has_flags;
    uint8_t flags;
    const char *name; /* not NUL-terminated: name_len bytes */
    uint8_t name_len;
    bool name_complete;
    bool has_tx_power;
    int8_t tx_power;
    bool has_manufacturer;
    uint16_t company;
    const uint8_t *manufacturer; /* after the company identifier */
    uint8_t manufacturer_len;
    bool has_service_data;
    uint16_t service_uuid;
    const uint8_t *service_data; /* after the UUID */
    uint8_t service_data_len;
} ble_ad_fields_t;

/*
 * Fills `fields` from `data`, adding to what is there (so a scan response
 * parsed after its advertisement completes the same fields; a later field
 * of a type replaces an earlier one). Types it does not know are skipped.
 * Returns 0, or -EBADMSG for malformed data, whose fields up to the fault
 * are kept: a structure running past the end, flags or TX power without
 * their byte, manufacturer or service data without their two-byte
 * identifier.
 */
int ble_ad_parse(const uint8_t *data, size_t len, ble_ad_fields_t *fields);

#ifdef __cplusplus
}
#endif

#endif /* BLE_AD_H */
