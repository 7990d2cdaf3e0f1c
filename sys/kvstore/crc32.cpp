/*
 * Folds bytes into a checksum through a table the compiler fills by running four single-bit steps
 * per entry.
 */
#include "crc32.h"

namespace {

constexpr uint32_t kPoly = 0xEDB88320u;

constexpr uint32_t nibble_entry(uint32_t n)
{
    for (int bit = 0; bit < 4; ++bit) {
        n = (n & 1) ? (n >> 1) ^ kPoly : n >> 1;
    }
    return n;
}

constexpr uint32_t kTable[16] = {
    nibble_entry(0),  nibble_entry(1),  nibble_entry(2),  nibble_entry(3),
    nibble_entry(4),  nibble_entry(5),  nibble_entry(6),  nibble_entry(7),
    nibble_entry(8),  nibble_entry(9),  nibble_entry(10), nibble_entry(11),
    nibble_entry(12), nibble_entry(13), nibble_entry(14), nibble_entry(15),
};

} // namespace

uint32_t crc32_update(uint32_t crc, const void *data, size_t len)
{
    const auto *p = static_cast<const uint8_t *>(data);
    // Undoes the previous call's final inversion, so chaining continues; a first call's 0 becomes
    // all ones.
    crc = ~crc;
    for (size_t i = 0; i < len; ++i) {
        crc ^= p[i];
        crc = (crc >> 4) ^ kTable[crc & 0xF];
        // The byte's high nibble, moved down by the shift above, goes second.
        crc = (crc >> 4) ^ kTable[crc & 0xF];
    }
    return ~crc;
}
