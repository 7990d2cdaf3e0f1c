// The CRC-8 the humidity sensor puts after each 16-bit word: polynomial
// 0x31, initial value 0xFF, not reflected, no final XOR
// (research/storage-buses-facts.md, 6.1).
#pragma once

#include <cstddef>
#include <cstdint>

namespace sim {

constexpr uint8_t sensor_crc8(const uint8_t* data, std::size_t n) {
    uint8_t crc = 0xFF;
    for (std::size_t i = 0; i < n; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit) crc = uint8_t(crc & 0x80 ? (crc << 1) ^ 0x31 : crc << 1);
    }
    return crc;
}

}  // namespace sim
