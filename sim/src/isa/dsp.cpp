// The DSP extension's arithmetic: saturation (SSAT/USAT and their 16-bit
// forms, QADD/QSUB/QDADD/QDSUB), the parallel add/subtract family with its
// GE flags, SEL and the halfword packs.
#include "isa/alu.h"
#include "isa/handlers.h"
#include "isa/timing.h"

namespace sim::isa {
using enum Result;

namespace {

bool valid_operands(const Fields& f) { return !bad_reg(f.rn) && !bad_reg(f.rd) && !bad_reg(f.rm); }

bool is_unsigned(const Fields& f) { return static_cast<Signedness>(f.op) == Signedness::Unsigned; }

}  // namespace

// SSAT, USAT, with an optional LSL or ASR (by imm3:imm2) of the operand first.
Result t32_saturate(Cpu& cpu, const Fields& f) {
    if (bad_reg(f.rn) || bad_reg(f.rd) || (f.asr && f.imm == 0))
        return Undefined;  // ASR #0 is the 16-bit form's encoding
    const ImmShift s = decode_imm_shift(f.asr ? 2 : 0, f.imm);
    const auto operand = static_cast<int32_t>(shift(cpu.r[f.rn], s.type, s.amount, cpu.c));
    const Saturated r = is_unsigned(f) ? unsigned_sat(operand, f.saturate_to) : signed_sat(operand, f.saturate_to + 1u);
    cpu.r[f.rd] = r.value;
    if (r.saturated) cpu.q = true;
    cpu.add_cycles(timing::kAlu);
    return Ok;
}

// SSAT16, USAT16.
Result t32_saturate16(Cpu& cpu, const Fields& f) {
    if (bad_reg(f.rn) || bad_reg(f.rd)) return Undefined;
    uint32_t result = 0;
    for (unsigned shift_by = 0; shift_by < 32; shift_by += 16) {
        const int32_t lane = static_cast<int16_t>(cpu.r[f.rn] >> shift_by);
        const Saturated r = is_unsigned(f) ? unsigned_sat(lane, f.saturate_to) : signed_sat(lane, f.saturate_to + 1u);
        result |= (r.value & 0xFFFF) << shift_by;
        if (r.saturated) cpu.q = true;
    }
    cpu.r[f.rd] = result;
    cpu.add_cycles(timing::kAlu);
    return Ok;
}

// QADD, QDADD, QSUB, QDSUB: Rd = Rm +/- (doubled) Rn, saturated; Q is set by
// either saturation.
Result t32_saturating_add_sub(Cpu& cpu, const Fields& f) {
    if (!valid_operands(f)) return Undefined;
    const auto op = static_cast<SaturatingArithmetic>(f.op);
    const bool doubling = op == SaturatingArithmetic::Qdadd || op == SaturatingArithmetic::Qdsub;
    const bool subtract = op == SaturatingArithmetic::Qsub || op == SaturatingArithmetic::Qdsub;
    int64_t operand = static_cast<int32_t>(cpu.r[f.rn]);
    bool saturated = false;
    if (doubling) {
        const Saturated doubled = signed_sat(2 * operand, 32);
        operand = static_cast<int32_t>(doubled.value);
        saturated = doubled.saturated;
    }
    const int64_t m = static_cast<int32_t>(cpu.r[f.rm]);
    const Saturated r = signed_sat(subtract ? m - operand : m + operand, 32);
    cpu.r[f.rd] = r.value;
    if (saturated || r.saturated) cpu.q = true;
    cpu.add_cycles(timing::kAlu);
    return Ok;
}

// The 36 parallel instructions: the lanes and what each does, signedness
// and how results are treated, all named by the entry. The modular forms
// set GE per lane: signed when the lane result is >= 0, unsigned when an
// addition carried out or a subtraction did not borrow.
Result t32_parallel(Cpu& cpu, const Fields& f) {
    if (!valid_operands(f)) return Undefined;
    const bool is_unsigned = parallel_unsigned(f.op);
    const LaneResult kind = parallel_result(f.op);

    // Lane width, and for each lane whether it subtracts and whether it
    // takes Rm's other halfword (ASX, SAX).
    unsigned width = 16;
    bool cross = false;
    uint8_t subtract_lanes = 0;  // bit i: lane i subtracts
    switch (parallel_lanes(f.op)) {
    case Lanes::Add16: break;
    case Lanes::Asx:
        subtract_lanes = 0b01;
        cross = true;
        break;
    case Lanes::Sax:
        subtract_lanes = 0b10;
        cross = true;
        break;
    case Lanes::Sub16: subtract_lanes = 0b11; break;
    case Lanes::Add8: width = 8; break;
    case Lanes::Sub8:
        width = 8;
        subtract_lanes = 0b1111;
        break;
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
        const int32_t x = lane_of(cpu.r[f.rn], i);
        const int32_t y = lane_of(cpu.r[f.rm], cross ? 1 - i : i);
        const int32_t r = subtract ? x - y : x + y;
        uint32_t lane_result;
        switch (kind) {
        case LaneResult::Modular: {
            lane_result = static_cast<uint32_t>(r);
            const bool set = is_unsigned && !subtract ? r >= (1 << width) : r >= 0;
            if (set) ge |= ((1u << ge_per_lane) - 1) << (i * ge_per_lane);
            break;
        }
        case LaneResult::Saturating:
            lane_result = is_unsigned ? unsigned_sat(r, width).value : signed_sat(r, width).value;
            break;
        default: lane_result = static_cast<uint32_t>(r >> 1); break;
        }
        result |= (lane_result & lane_mask) << (i * width);
    }
    cpu.r[f.rd] = result;
    if (kind == LaneResult::Modular) cpu.ge = ge;
    cpu.add_cycles(timing::kAlu);
    return Ok;
}

// SEL: each byte from Rn where its GE bit is set, else from Rm.
Result t32_select(Cpu& cpu, const Fields& f) {
    if (!valid_operands(f)) return Undefined;
    uint32_t mask = 0;
    for (unsigned i = 0; i < 4; ++i)
        if ((cpu.ge >> i) & 1) mask |= 0xFFu << (i * 8);
    cpu.r[f.rd] = (cpu.r[f.rn] & mask) | (cpu.r[f.rm] & ~mask);
    cpu.add_cycles(timing::kAlu);
    return Ok;
}

// PKHBT (bottom of Rn, top of Rm LSL #imm) and PKHTB (top of Rn, bottom of
// Rm ASR #imm).
Result t32_pkh(Cpu& cpu, const Fields& f) {
    if (!valid_operands(f)) return Undefined;
    const bool top_bottom = f.asr;
    const ImmShift s = decode_imm_shift(top_bottom ? 2 : 0, f.imm);
    const uint32_t shifted = shift(cpu.r[f.rm], s.type, s.amount, cpu.c);
    cpu.r[f.rd] = top_bottom ? (cpu.r[f.rn] & 0xFFFF0000u) | (shifted & 0xFFFF)
                             : (cpu.r[f.rn] & 0xFFFF) | (shifted & 0xFFFF0000u);
    cpu.add_cycles(timing::kAlu);
    return Ok;
}

}  // namespace sim::isa
