// The DSP extension's arithmetic: saturation (SSAT/USAT and their 16-bit
// forms, QADD/QSUB/QDADD/QDSUB), the parallel add/subtract family with its
// GE flags, SEL and the halfword packs.
#include "isa/alu.h"
#include "isa/handlers.h"
#include "isa/timing.h"

namespace sim::isa {
using enum Result;

namespace {

struct Operands {
    unsigned n, d, m;
};

bool operands(uint32_t insn, Operands& o) {
    o = {bits<19, 16>(insn), bits<11, 8>(insn), bits<3, 0>(insn)};
    return !bad_reg(o.n) && !bad_reg(o.d) && !bad_reg(o.m);
}

}  // namespace

// SSAT, USAT, with an optional LSL or ASR of the operand first.
Result t32_saturate(Cpu& cpu, uint32_t insn) {
    const unsigned n = bits<19, 16>(insn), d = bits<11, 8>(insn);
    const unsigned amount = (bits<14, 12>(insn) << 2) | bits<7, 6>(insn);
    const bool arithmetic_shift = bit<21>(insn);
    if (bad_reg(n) || bad_reg(d) || (arithmetic_shift && amount == 0))
        return Undefined;  // ASR #0 is the 16-bit form's encoding
    const ImmShift s = decode_imm_shift(arithmetic_shift ? 2 : 0, amount);
    const auto operand = static_cast<int32_t>(shift(cpu.r[n], s.type, s.amount, cpu.c));
    const bool is_unsigned = bit<23>(insn);
    const unsigned sat_imm = bits<4, 0>(insn);
    const Saturated r = is_unsigned ? unsigned_sat(operand, sat_imm) : signed_sat(operand, sat_imm + 1);
    cpu.r[d] = r.value;
    if (r.saturated)
        cpu.q = true;
    cpu.add_cycles(timing::kAlu);
    return Ok;
}

// SSAT16, USAT16.
Result t32_saturate16(Cpu& cpu, uint32_t insn) {
    const unsigned n = bits<19, 16>(insn), d = bits<11, 8>(insn);
    if (bad_reg(n) || bad_reg(d))
        return Undefined;
    const bool is_unsigned = bit<23>(insn);
    const unsigned sat_imm = bits<3, 0>(insn);
    uint32_t result = 0;
    for (unsigned shift_by = 0; shift_by < 32; shift_by += 16) {
        const int32_t lane = static_cast<int16_t>(cpu.r[n] >> shift_by);
        const Saturated r = is_unsigned ? unsigned_sat(lane, sat_imm) : signed_sat(lane, sat_imm + 1);
        result |= (r.value & 0xFFFF) << shift_by;
        if (r.saturated)
            cpu.q = true;
    }
    cpu.r[d] = result;
    cpu.add_cycles(timing::kAlu);
    return Ok;
}

// QADD, QDADD, QSUB, QDSUB: Rd = Rm +/- (doubled) Rn, saturated; Q is set by
// either saturation.
Result t32_saturating_add_sub(Cpu& cpu, uint32_t insn) {
    Operands o;
    if (!operands(insn, o))
        return Undefined;
    const bool doubling = bit<4>(insn), subtract = bit<5>(insn);
    int64_t operand = static_cast<int32_t>(cpu.r[o.n]);
    bool saturated = false;
    if (doubling) {
        const Saturated doubled = signed_sat(2 * operand, 32);
        operand = static_cast<int32_t>(doubled.value);
        saturated = doubled.saturated;
    }
    const int64_t m = static_cast<int32_t>(cpu.r[o.m]);
    const Saturated r = signed_sat(subtract ? m - operand : m + operand, 32);
    cpu.r[o.d] = r.value;
    if (saturated || r.saturated)
        cpu.q = true;
    cpu.add_cycles(timing::kAlu);
    return Ok;
}

namespace {

enum class Kind { Modular, Saturating, Halving };

}  // namespace

// The 36 parallel instructions: op1 (bits 22..20) picks the lanes and what
// each does, op2 (bits 6..4) signedness and how results are treated. The
// modular forms set GE per lane: signed when the lane result is >= 0,
// unsigned when an addition carried out or a subtraction did not borrow.
Result t32_parallel(Cpu& cpu, uint32_t insn) {
    Operands o;
    if (!operands(insn, o))
        return Undefined;
    const unsigned op1 = bits<22, 20>(insn), op2 = bits<6, 4>(insn);
    const bool is_unsigned = op2 & 0b100;
    Kind kind;
    switch (op2 & 0b011) {
    case 0: kind = Kind::Modular; break;
    case 1: kind = Kind::Saturating; break;
    case 2: kind = Kind::Halving; break;
    default: return Undefined;
    }

    // Per op1: lane width, and for each lane whether it subtracts and
    // whether it takes Rm's other halfword (ASX, SAX).
    unsigned width;
    bool cross = false;
    uint8_t subtract_lanes;  // bit i: lane i subtracts
    switch (op1) {
    case 0b001: width = 16; subtract_lanes = 0b00; break;               // ADD16
    case 0b010: width = 16; subtract_lanes = 0b01; cross = true; break;  // ASX
    case 0b110: width = 16; subtract_lanes = 0b10; cross = true; break;  // SAX
    case 0b101: width = 16; subtract_lanes = 0b11; break;               // SUB16
    case 0b000: width = 8; subtract_lanes = 0b0000; break;              // ADD8
    case 0b100: width = 8; subtract_lanes = 0b1111; break;              // SUB8
    default: return Undefined;
    }

    const unsigned lanes = 32 / width;
    const uint32_t lane_mask = (1u << width) - 1;
    const auto lane_of = [&](uint32_t v, unsigned i) -> int32_t {
        const uint32_t raw = (v >> (i * width)) & lane_mask;
        return is_unsigned ? static_cast<int32_t>(raw) : sign_extend(raw, width);
    };

    uint32_t result = 0;
    uint8_t ge = 0;
    const unsigned ge_per_lane = 4 / lanes;
    for (unsigned i = 0; i < lanes; ++i) {
        const bool subtract = (subtract_lanes >> i) & 1;
        const int32_t x = lane_of(cpu.r[o.n], i);
        const int32_t y = lane_of(cpu.r[o.m], cross ? 1 - i : i);
        const int32_t r = subtract ? x - y : x + y;
        uint32_t lane_result;
        switch (kind) {
        case Kind::Modular: {
            lane_result = static_cast<uint32_t>(r);
            const bool set = is_unsigned && !subtract ? r >= (1 << width) : r >= 0;
            if (set)
                ge |= ((1u << ge_per_lane) - 1) << (i * ge_per_lane);
            break;
        }
        case Kind::Saturating:
            lane_result = is_unsigned ? unsigned_sat(r, width).value : signed_sat(r, width).value;
            break;
        default: lane_result = static_cast<uint32_t>(r >> 1); break;
        }
        result |= (lane_result & lane_mask) << (i * width);
    }
    cpu.r[o.d] = result;
    if (kind == Kind::Modular)
        cpu.ge = ge;
    cpu.add_cycles(timing::kAlu);
    return Ok;
}

// SEL: each byte from Rn where its GE bit is set, else from Rm.
Result t32_select(Cpu& cpu, uint32_t insn) {
    Operands o;
    if (!operands(insn, o))
        return Undefined;
    uint32_t mask = 0;
    for (unsigned i = 0; i < 4; ++i)
        if ((cpu.ge >> i) & 1)
            mask |= 0xFFu << (i * 8);
    cpu.r[o.d] = (cpu.r[o.n] & mask) | (cpu.r[o.m] & ~mask);
    cpu.add_cycles(timing::kAlu);
    return Ok;
}

// PKHBT (bottom of Rn, top of Rm LSL #imm) and PKHTB (top of Rn, bottom of
// Rm ASR #imm).
Result t32_pkh(Cpu& cpu, uint32_t insn) {
    Operands o;
    if (!operands(insn, o))
        return Undefined;
    const bool top_bottom = bit<5>(insn);
    const ImmShift s = decode_imm_shift(top_bottom ? 2 : 0, (bits<14, 12>(insn) << 2) | bits<7, 6>(insn));
    const uint32_t shifted = shift(cpu.r[o.m], s.type, s.amount, cpu.c);
    cpu.r[o.d] = top_bottom ? (cpu.r[o.n] & 0xFFFF0000u) | (shifted & 0xFFFF)
                            : (cpu.r[o.n] & 0xFFFF) | (shifted & 0xFFFF0000u);
    cpu.add_cycles(timing::kAlu);
    return Ok;
}

}  // namespace sim::isa
