// The time of one UART frame, shared by UART0 and UARTE0: the baud
// generator adds BAUDRATE to a 32-bit accumulator at 16 MHz, so the rate is
// BAUDRATE * 16 MHz / 2^32 (0x01D7E000 gives 115203 baud); a frame is a
// start bit, 8 data bits, the parity bit if CONFIG includes it and one
// stop bit.
#pragma once

#include "nrf52/core_clock.h"

#include <cstdint>
#include <optional>

namespace sim {

// Core cycles of one frame, rounded; nullopt when the baud generator does
// not run (BAUDRATE 0).
inline std::optional<uint64_t> uart_frame_cycles(uint32_t baudrate, uint32_t config) {
    constexpr uint64_t kBaudGeneratorHz = 16'000'000;
    constexpr uint32_t kConfigParityMask = 0x7u << 1;
    static_assert(kCoreClock.hz % kBaudGeneratorHz == 0);
    if (baudrate == 0) return std::nullopt;
    const uint64_t bits = (config & kConfigParityMask) ? 11 : 10;
    const uint64_t scaled = (bits << 32) * (kCoreClock.hz / kBaudGeneratorHz);
    return (scaled + baudrate / 2) / baudrate;
}

}  // namespace sim
