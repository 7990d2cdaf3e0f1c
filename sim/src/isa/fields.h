// Field extraction from an instruction word. A 32-bit instruction arrives as
// (first halfword << 16) | second halfword, so the first halfword's bits are
// 31..16 here.
#pragma once

#include <cstdint>

namespace sim::isa {

template <unsigned Hi, unsigned Lo>
constexpr uint32_t bits(uint32_t word) {
    static_assert(Hi >= Lo && Hi < 32);
    return (word >> Lo) & ((Hi - Lo == 31) ? ~0u : ((1u << (Hi - Lo + 1)) - 1));
}

template <unsigned N>
constexpr bool bit(uint32_t word) {
    static_assert(N < 32);
    return (word >> N) & 1;
}

constexpr int32_t sign_extend(uint32_t value, unsigned width) {
    const uint32_t m = 1u << (width - 1);
    return static_cast<int32_t>((value ^ m) - m);
}

// Registers 13 and 15 are not allowed as general operands of most 32-bit
// instructions.
constexpr bool bad_reg(unsigned reg) { return reg == 13 || reg == 15; }

}  // namespace sim::isa
