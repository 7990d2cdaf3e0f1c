// Bit and byte manipulation: sign/zero extension with rotation and
// accumulate, byte and bit reversal, CLZ, bit-field extract and insert.
#include "isa/alu.h"
#include "isa/handlers.h"
#include "isa/timing.h"

#include <bit>

namespace sim::isa {
using enum Result;

namespace {

uint32_t byte_reverse(uint32_t v, Reverse form) {
    switch (form) {
    case Reverse::Rev: return __builtin_bswap32(v);
    case Reverse::Rev16: return ((v & 0x00FF00FFu) << 8) | ((v >> 8) & 0x00FF00FFu);
    case Reverse::Rbit: {
        uint32_t r = 0;
        for (unsigned i = 0; i < 32; ++i) r |= ((v >> i) & 1) << (31 - i);
        return r;
    }
    default: return static_cast<uint32_t>(static_cast<int16_t>(__builtin_bswap16(static_cast<uint16_t>(v))));  // REVSH
    }
}

// Extends `value` (already rotated) and adds it to `acc`; the two-lane forms
// add each halfword separately.
uint32_t extend_add(Extend form, uint32_t value, uint32_t acc) {
    switch (form) {
    case Extend::Sxth: return acc + static_cast<uint32_t>(static_cast<int16_t>(value));
    case Extend::Uxth: return acc + (value & 0xFFFF);
    case Extend::Sxtb: return acc + static_cast<uint32_t>(static_cast<int8_t>(value));
    case Extend::Uxtb: return acc + (value & 0xFF);
    default: {
        const bool is_signed = form == Extend::Sxtb16;
        const auto lane = [&](unsigned shift_by) {
            const uint32_t byte = (value >> shift_by) & 0xFF;
            const uint32_t ext = is_signed ? static_cast<uint32_t>(static_cast<int8_t>(byte)) : byte;
            return ((acc >> shift_by) + ext) & 0xFFFF;
        };
        return lane(0) | (lane(16) << 16);
    }
    }
}

}  // namespace

Result t16_extend(Cpu& cpu, const Fields& f) {
    cpu.r[f.rd] = extend_add(static_cast<Extend>(f.op), cpu.r[f.rm], 0);
    cpu.add_cycles(timing::kAlu);
    return Ok;
}

Result t16_reverse(Cpu& cpu, const Fields& f) {
    cpu.r[f.rd] = byte_reverse(cpu.r[f.rm], static_cast<Reverse>(f.op));
    cpu.add_cycles(timing::kAlu);
    return Ok;
}

// SXTAH, UXTAH, SXTAB16, UXTAB16, SXTAB, UXTAB, and without Rn (1111) the
// plain extends.
Result t32_extend(Cpu& cpu, const Fields& f) {
    if (bad_reg(f.rd) || bad_reg(f.rm) || f.rn == 13) return Undefined;
    const uint32_t rotated = shift(cpu.r[f.rm], Shift::Ror, f.rotate * 8u, false);
    cpu.r[f.rd] = extend_add(static_cast<Extend>(f.op), rotated, f.rn == 15 ? 0 : cpu.r[f.rn]);
    cpu.add_cycles(timing::kAlu);
    return Ok;
}

// REV, REV16, RBIT, REVSH: Rm is encoded twice and both must agree.
Result t32_reverse(Cpu& cpu, const Fields& f) {
    if (f.rn != f.rm || bad_reg(f.rm) || bad_reg(f.rd)) return Undefined;
    cpu.r[f.rd] = byte_reverse(cpu.r[f.rm], static_cast<Reverse>(f.op));
    cpu.add_cycles(timing::kAlu);
    return Ok;
}

Result t32_count_leading_zeros(Cpu& cpu, const Fields& f) {
    if (f.rn != f.rm || bad_reg(f.rm) || bad_reg(f.rd)) return Undefined;
    cpu.r[f.rd] = static_cast<uint32_t>(std::countl_zero(cpu.r[f.rm]));
    cpu.add_cycles(timing::kAlu);
    return Ok;
}

// SBFX, UBFX; the immediate is the lsb.
Result t32_bitfield_extract(Cpu& cpu, const Fields& f) {
    const unsigned lsb = f.imm, width = f.widthm1 + 1u;
    if (bad_reg(f.rd) || bad_reg(f.rn) || lsb + width > 32) return Undefined;
    const uint32_t field = (cpu.r[f.rn] >> lsb) & (width == 32 ? ~0u : (1u << width) - 1);
    cpu.r[f.rd] = static_cast<Signedness>(f.op) == Signedness::Unsigned
                      ? field
                      : static_cast<uint32_t>(sign_extend(field, width));
    cpu.add_cycles(timing::kAlu);
    return Ok;
}

// BFI, and BFC (Rn = 1111: insert zeros); the immediate is the lsb.
Result t32_bitfield_insert(Cpu& cpu, const Fields& f) {
    const unsigned lsb = f.imm, msb = f.msb;
    if (bad_reg(f.rd) || f.rn == 13 || msb < lsb) return Undefined;
    const unsigned width = msb - lsb + 1;
    const uint32_t low_mask = width == 32 ? ~0u : (1u << width) - 1;
    const uint32_t source = f.rn == 15 ? 0 : cpu.r[f.rn];
    cpu.r[f.rd] = (cpu.r[f.rd] & ~(low_mask << lsb)) | ((source & low_mask) << lsb);
    cpu.add_cycles(timing::kAlu);
    return Ok;
}

}  // namespace sim::isa
