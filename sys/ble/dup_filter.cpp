/*
 * The duplicate filter (dup_filter.h); the digest is FNV-1a over the PDU
 * type and the data.
 */
#include "dup_filter.h"

extern "C" {

// Keeps one digest per advertiser in a fixed table, where clock stamps each entry so that the
// lowest stamp is the one to replace; callers check with seen and then call remember.
void ble_dup_filter_clear(ble_dup_filter_t *filter)
{
    for (auto &e : filter->entries) {
        e.used = 0;
    }
    filter->clock = 0;
}

uint32_t ble_dup_digest(uint8_t pdu_type, const uint8_t *data, size_t len)
{
    uint32_t h = 2166136261U;
    h = (h ^ pdu_type) * 16777619U;
    for (size_t i = 0; i < len; i++) {
        h = (h ^ data[i]) * 16777619U;
    }
    return h;
}

bool ble_dup_filter_seen(const ble_dup_filter_t *filter, const ble_addr_t *addr, uint32_t digest)
{
    for (const auto &e : filter->entries) {
        if (e.used != 0 && ble_addr_equal(&e.addr, addr)) {
            // An address has one entry at most, so the first match decides.
            return e.digest == digest;
        }
    }
    return false;
}

void ble_dup_filter_remember(ble_dup_filter_t *filter, const ble_addr_t *addr, uint32_t digest)
{
    auto *slot = &filter->entries[0];
    for (auto &e : filter->entries) {
        if (e.used != 0 && ble_addr_equal(&e.addr, addr)) {
            slot = &e;
            break;
        }
        // Free entries hold 0 and so win over used ones.
        if (e.used < slot->used) {
            slot = &e;
        }
    }
    // Advanced before stamping, so the first stamp is 1 and not the free mark.
    filter->clock = filter->clock + 1;
    slot->addr = *addr;
    slot->digest = digest;
    slot->used = filter->clock;
}
}
