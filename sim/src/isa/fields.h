// Helpers on decoded field values.
#pragma once

#include <cstdint>

namespace sim::isa {

constexpr int32_t sign_extend(uint32_t value, unsigned width) {
    const uint32_t m = 1u << (width - 1);
    return static_cast<int32_t>((value ^ m) - m);
}

// Registers 13 and 15 are not allowed as general operands of most 32-bit
// instructions.
constexpr bool bad_reg(unsigned reg) { return reg == 13 || reg == 15; }

}  // namespace sim::isa
