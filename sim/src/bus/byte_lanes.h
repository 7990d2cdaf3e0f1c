// Byte and halfword accesses to word-wide registers: the lanes of the word
// an access covers, and its value moved out of and into them. Offsets are
// byte offsets; the access is naturally aligned.
#pragma once

#include <cstdint>

namespace sim::byte_lanes {

// The bits of the word that a `size`-byte access at `offset` covers.
constexpr uint32_t mask(uint32_t offset, unsigned size) {
    return size == 4 ? ~0u : ((1u << (8 * size)) - 1) << (8 * (offset & 3));
}

// What a read of `size` bytes at `offset` returns from the register `word`.
constexpr uint32_t extract(uint32_t word, uint32_t offset, unsigned size) {
    return (word & mask(offset, size)) >> (8 * (offset & 3));
}

// The written `value` in its lanes of the word, the other lanes zero.
constexpr uint32_t place(uint32_t value, uint32_t offset, unsigned size) {
    return (value << (8 * (offset & 3))) & mask(offset, size);
}

}  // namespace sim::byte_lanes
