/*
 * The scanner's duplicate filter: the advertisers already reported, each
 * with a digest of what it advertised, so that an advertiser is reported
 * again only when its data changes. The least recently reported entry
 * makes room for a new advertiser.
 */
#ifndef BLE_DUP_FILTER_H
#define BLE_DUP_FILTER_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#include "ble/addr.h"

#define BLE_DUP_FILTER_SIZE 16

typedef struct {
    struct {
        ble_addr_t addr;
        uint32_t digest;
        uint32_t used; /* when last remembered; 0: free */
    } entries[BLE_DUP_FILTER_SIZE];
    uint32_t clock;
} ble_dup_filter_t;

#ifdef __cplusplus
extern "C" {
#endif

void ble_dup_filter_clear(ble_dup_filter_t *filter);
/* The digest of a PDU type and its data. */
uint32_t ble_dup_digest(uint8_t pdu_type, const uint8_t *data, size_t len);
/* Whether `addr` was remembered with this digest. */
bool ble_dup_filter_seen(const ble_dup_filter_t *filter, const ble_addr_t *addr, uint32_t digest);
/* Remembers `addr` with `digest`, in its own entry or the oldest's. */
void ble_dup_filter_remember(ble_dup_filter_t *filter, const ble_addr_t *addr, uint32_t digest);

#ifdef __cplusplus
}
#endif

#endif /* BLE_DUP_FILTER_H */
