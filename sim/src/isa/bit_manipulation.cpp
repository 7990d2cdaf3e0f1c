// Bit and byte manipulation: sign/zero extension with rotation and
// accumulate, byte and bit reversal, CLZ, bit-field extract and insert.
#include "isa/alu.h"
#include "isa/handlers.h"
#include "isa/timing.h"

#include <bit>

namespace sim::isa {
using enum Result;

namespace {

uint32_t byte_reverse(uint32_t v, unsigned form) {
    switch (form) {
    case 0: return __builtin_bswap32(v);                                               // REV
    case 1: return ((v & 0x00FF00FFu) << 8) | ((v >> 8) & 0x00FF00FFu);           // REV16
    case 2: {                                                                      // RBIT
        uint32_t r = 0;
        for (unsigned i = 0; i < 32; ++i)
            r |= ((v >> i) & 1) << (31 - i);
        return r;
    }
    default: return static_cast<uint32_t>(static_cast<int16_t>(__builtin_bswap16(static_cast<uint16_t>(v))));  // REVSH
    }
}

}  // namespace

Result t16_extend(Cpu& cpu, uint32_t insn) {
    const uint32_t v = cpu.r[bits<5, 3>(insn)];
    uint32_t& d = cpu.r[bits<2, 0>(insn)];
    switch (bits<7, 6>(insn)) {
    case 0: d = static_cast<uint32_t>(static_cast<int16_t>(v)); break;
    case 1: d = static_cast<uint32_t>(static_cast<int8_t>(v)); break;
    case 2: d = v & 0xFFFF; break;
    default: d = v & 0xFF; break;
    }
    cpu.add_cycles(timing::kAlu);
    return Ok;
}

Result t16_reverse(Cpu& cpu, uint32_t insn) {
    cpu.r[bits<2, 0>(insn)] = byte_reverse(cpu.r[bits<5, 3>(insn)], bits<7, 6>(insn));
    cpu.add_cycles(timing::kAlu);
    return Ok;
}

// SXTAH, UXTAH, SXTAB16, UXTAB16, SXTAB, UXTAB, and without Rn (1111) the
// plain extends.
Result t32_extend(Cpu& cpu, uint32_t insn) {
    const unsigned n = bits<19, 16>(insn), d = bits<11, 8>(insn), m = bits<3, 0>(insn);
    if (bad_reg(d) || bad_reg(m) || n == 13)
        return Undefined;
    const uint32_t rotated = shift(cpu.r[m], Shift::Ror, bits<5, 4>(insn) * 8, false);
    const uint32_t acc = n == 15 ? 0 : cpu.r[n];
    uint32_t result;
    switch (bits<22, 20>(insn)) {
    case 0: result = acc + static_cast<uint32_t>(static_cast<int16_t>(rotated)); break;
    case 1: result = acc + (rotated & 0xFFFF); break;
    case 2:
    case 3: {
        const bool is_signed = bits<22, 20>(insn) == 2;
        const auto lane = [&](unsigned shift_by) {
            const uint32_t byte = (rotated >> shift_by) & 0xFF;
            const uint32_t ext = is_signed ? static_cast<uint32_t>(static_cast<int8_t>(byte)) : byte;
            return ((acc >> shift_by) + ext) & 0xFFFF;
        };
        result = lane(0) | (lane(16) << 16);
        break;
    }
    case 4: result = acc + static_cast<uint32_t>(static_cast<int8_t>(rotated)); break;
    case 5: result = acc + (rotated & 0xFF); break;
    default: return Undefined;
    }
    cpu.r[d] = result;
    cpu.add_cycles(timing::kAlu);
    return Ok;
}

// REV, REV16, RBIT, REVSH: Rm is encoded twice and both must agree.
Result t32_reverse(Cpu& cpu, uint32_t insn) {
    const unsigned m = bits<3, 0>(insn), d = bits<11, 8>(insn);
    if (bits<19, 16>(insn) != m || bad_reg(m) || bad_reg(d))
        return Undefined;
    cpu.r[d] = byte_reverse(cpu.r[m], bits<5, 4>(insn));
    cpu.add_cycles(timing::kAlu);
    return Ok;
}

Result t32_count_leading_zeros(Cpu& cpu, uint32_t insn) {
    const unsigned m = bits<3, 0>(insn), d = bits<11, 8>(insn);
    if (bits<19, 16>(insn) != m || bad_reg(m) || bad_reg(d))
        return Undefined;
    cpu.r[d] = static_cast<uint32_t>(std::countl_zero(cpu.r[m]));
    cpu.add_cycles(timing::kAlu);
    return Ok;
}

namespace {
constexpr unsigned lsb_field(uint32_t insn) { return (bits<14, 12>(insn) << 2) | bits<7, 6>(insn); }
}  // namespace

// SBFX, UBFX.
Result t32_bitfield_extract(Cpu& cpu, uint32_t insn) {
    const unsigned n = bits<19, 16>(insn), d = bits<11, 8>(insn);
    const unsigned lsb = lsb_field(insn), width = bits<4, 0>(insn) + 1;
    if (bad_reg(d) || bad_reg(n) || lsb + width > 32)
        return Undefined;
    const uint32_t field = (cpu.r[n] >> lsb) & (width == 32 ? ~0u : (1u << width) - 1);
    cpu.r[d] = bit<23>(insn) ? field : static_cast<uint32_t>(sign_extend(field, width));
    cpu.add_cycles(timing::kAlu);
    return Ok;
}

// BFI, and BFC (Rn = 1111: insert zeros).
Result t32_bitfield_insert(Cpu& cpu, uint32_t insn) {
    const unsigned n = bits<19, 16>(insn), d = bits<11, 8>(insn);
    const unsigned lsb = lsb_field(insn), msb = bits<4, 0>(insn);
    if (bad_reg(d) || n == 13 || msb < lsb)
        return Undefined;
    const unsigned width = msb - lsb + 1;
    const uint32_t low_mask = width == 32 ? ~0u : (1u << width) - 1;
    const uint32_t source = n == 15 ? 0 : cpu.r[n];
    cpu.r[d] = (cpu.r[d] & ~(low_mask << lsb)) | ((source & low_mask) << lsb);
    cpu.add_cycles(timing::kAlu);
    return Ok;
}

}  // namespace sim::isa
