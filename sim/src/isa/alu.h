// The architecture's arithmetic pseudo-functions shared by every instruction
// class: shifts with carry out, AddWithCarry, ThumbExpandImm, condition
// codes and saturation.
#pragma once

#include "cpu/cpu.h"
#include "isa/fields.h"

#include <cstdint>

namespace sim::isa {

enum class Shift : uint8_t { Lsl, Lsr, Asr, Ror, Rrx };

struct ValueCarry {
    uint32_t value;
    bool carry;
};

// Shift_C. An amount of 0 leaves value and carry alone; amounts >= 32 are
// valid for shifts by register.
constexpr ValueCarry shift_c(uint32_t value, Shift type, unsigned amount, bool carry_in) {
    if (amount == 0 && type != Shift::Rrx) return {value, carry_in};
    switch (type) {
    case Shift::Lsl:
        if (amount > 32) return {0, false};
        return {amount == 32 ? 0 : value << amount, ((value >> (32 - amount)) & 1) != 0};
    case Shift::Lsr:
        if (amount > 32) return {0, false};
        return {amount == 32 ? 0 : value >> amount, ((value >> (amount - 1)) & 1) != 0};
    case Shift::Asr: {
        const auto s = static_cast<int32_t>(value);
        if (amount >= 32) return {static_cast<uint32_t>(s >> 31), (value >> 31) != 0};
        return {static_cast<uint32_t>(s >> amount), ((value >> (amount - 1)) & 1) != 0};
    }
    case Shift::Ror: {
        const unsigned m = amount & 31;
        const uint32_t result = m == 0 ? value : (value >> m) | (value << (32 - m));
        return {result, (result >> 31) != 0};
    }
    case Shift::Rrx: return {(static_cast<uint32_t>(carry_in) << 31) | (value >> 1), (value & 1) != 0};
    }
    return {value, carry_in};
}

constexpr uint32_t shift(uint32_t value, Shift type, unsigned amount, bool carry_in) {
    return shift_c(value, type, amount, carry_in).value;
}

struct ImmShift {
    Shift type;
    unsigned amount;
};

// DecodeImmShift: LSR/ASR #0 mean 32, ROR #0 means RRX.
constexpr ImmShift decode_imm_shift(unsigned type, unsigned imm5) {
    switch (type) {
    case 0: return {Shift::Lsl, imm5};
    case 1: return {Shift::Lsr, imm5 == 0 ? 32u : imm5};
    case 2: return {Shift::Asr, imm5 == 0 ? 32u : imm5};
    default: return imm5 == 0 ? ImmShift{Shift::Rrx, 1} : ImmShift{Shift::Ror, imm5};
    }
}

struct AddResult {
    uint32_t value;
    bool carry;
    bool overflow;
};

// The sum wrapped (carry) when it came out below x (or at x with a carry
// in); it overflowed when x and y have one sign and the result the other.
constexpr AddResult add_with_carry(uint32_t x, uint32_t y, bool carry_in) {
    const uint32_t result = x + y + carry_in;
    const bool carry = carry_in ? result <= x : result < x;
    return {result, carry, ((~(x ^ y) & (x ^ result)) >> 31) != 0};
}

// add_with_carry(x, ~y, true), in the form that compiles to one subtraction:
// no borrow is a carry.
constexpr AddResult subtract(uint32_t x, uint32_t y) {
    const uint32_t result = x - y;
    return {result, x >= y, (((x ^ y) & (x ^ result)) >> 31) != 0};
}

// ThumbExpandImm_C on the 12-bit i:imm3:imm8 field. The replicated forms
// with a zero byte are UNPREDICTABLE; `valid` is false for them.
struct ExpandedImm {
    uint32_t value;
    bool carry;
    bool valid;
};

constexpr ExpandedImm thumb_expand_imm_c(uint32_t imm12, bool carry_in) {
    const uint32_t imm8 = imm12 & 0xFF;
    if ((imm12 >> 10) == 0) {
        switch ((imm12 >> 8) & 3) {
        case 0: return {imm8, carry_in, true};
        case 1: return {imm8 * 0x00010001u, carry_in, imm8 != 0};
        case 2: return {imm8 * 0x01000100u, carry_in, imm8 != 0};
        default: return {imm8 * 0x01010101u, carry_in, imm8 != 0};
        }
    }
    const uint32_t unrotated = 0x80 | (imm12 & 0x7F);
    const unsigned amount = imm12 >> 7;
    const uint32_t value = (unrotated >> amount) | (unrotated << (32 - amount));
    return {value, (value >> 31) != 0, true};
}

inline bool condition_passed(const Cpu& cpu, unsigned cond) {
    bool result;
    switch (cond >> 1) {
    case 0: result = cpu.z; break;
    case 1: result = cpu.c; break;
    case 2: result = cpu.n; break;
    case 3: result = cpu.v; break;
    case 4: result = cpu.c && !cpu.z; break;
    case 5: result = cpu.n == cpu.v; break;
    case 6: result = cpu.n == cpu.v && !cpu.z; break;
    default: return true;  // AL, and 1111 which IT never produces
    }
    return (cond & 1) ? !result : result;
}

struct Saturated {
    uint32_t value;
    bool saturated;
};

// SignedSatQ / UnsignedSatQ to `bits` bits (1..32 signed, 0..31 unsigned).
constexpr Saturated signed_sat(int64_t value, unsigned width) {
    const int64_t max = (int64_t{1} << (width - 1)) - 1, min = -(int64_t{1} << (width - 1));
    if (value > max) return {static_cast<uint32_t>(max), true};
    if (value < min) return {static_cast<uint32_t>(min), true};
    return {static_cast<uint32_t>(value), false};
}

constexpr Saturated unsigned_sat(int64_t value, unsigned width) {
    const int64_t max = (int64_t{1} << width) - 1;
    if (value > max) return {static_cast<uint32_t>(max), true};
    if (value < 0) return {0, true};
    return {static_cast<uint32_t>(value), false};
}

inline void set_nz(Cpu& cpu, uint32_t result) {
    cpu.n = (result >> 31) != 0;
    cpu.z = result == 0;
}

// True while executing inside an IT block: 16-bit data processing then
// leaves the flags alone.
inline bool in_it_block(const Cpu& cpu) { return (cpu.itstate & 0xF) != 0; }

// The last instruction of an IT block (or outside one) may branch.
inline bool last_in_it_block_or_outside(const Cpu& cpu) {
    return (cpu.itstate & 0xF) == 0 || (cpu.itstate & 0xF) == 0x8;
}

}  // namespace sim::isa
