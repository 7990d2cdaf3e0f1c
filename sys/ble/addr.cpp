/*
 * Device addresses as text and compared (ble/addr.h).
 */
#include <cstring>

#include "ble/addr.h"

extern "C" {

// Turns a six-byte address into colon-separated hex and compares addresses by type as well as
// bytes.
char *ble_addr_format(const ble_addr_t *addr, char text[BLE_ADDR_TEXT_SIZE])
{
    static const char digits[] = "0123456789ABCDEF";
    for (unsigned i = 0; i < 6; i++) {
        // The bytes are stored lowest first, so bytes[5] leads the text.
        const uint8_t b = addr->bytes[5 - i];
        text[3 * i] = digits[b >> 4];
        text[3 * i + 1] = digits[b & 0xF];
        text[3 * i + 2] = i < 5 ? ':' : '\0';
    }
    return text;
}

bool ble_addr_equal(const ble_addr_t *a, const ble_addr_t *b)
{
    return a->type == b->type && memcmp(a->bytes, b->bytes, sizeof(a->bytes)) == 0;
}
}
