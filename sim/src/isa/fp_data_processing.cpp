// Floating-point data processing: arithmetic, VMOV immediate and register,
// compares and conversions. fp_arith.h computes; these handlers choose the
// operands as the architecture's pseudocode does (VNMLA, for example, adds
// the negated product to the negated destination).
#include "isa/fp_arith.h"
#include "isa/handlers.h"
#include "isa/timing.h"

#include "cpu/cpu.h"

namespace sim::isa {
using enum Result;

namespace {

// Bit 7 is the sign, bits 5-4 the low exponent bits and bits 3-0 the top of the fraction. Bit 6
// picks the exponent range: set gives 0x7C-0x7F, clear gives 0x80-0x83, so magnitudes run from
// 0.125 to 31. For example, 0x70 gives exponent 0x7F and the word 0x3F800000, which is 1.0, and
// 0x00 gives 0x40000000, which is 2.0.
uint32_t vfp_expand_immediate(uint32_t imm8) {
    const uint32_t sign = imm8 >> 7 & 1;
    const uint32_t b6 = imm8 >> 6 & 1;
    const uint32_t exponent = (b6 ^ 1) << 7 | (b6 ? 0x7C : 0) | (imm8 >> 4 & 3);
    return sign << 31 | exponent << 23 | (imm8 & 0xF) << 19;
}

}  // namespace

Result t32_fp_arith(Cpu& cpu, const Fields& f) {
    if (!cpu.fp_check()) return Fault;
    fp::Unit unit(cpu.fpscr);
    // Copied before anything is written, so Sd may also be Sn or Sm.
    const uint32_t d = cpu.s[f.sd], n = cpu.s[f.sn], m = cpu.s[f.sm];
    uint32_t result;
    uint32_t cycles = timing::kFpMultiplyAdd;
    switch (static_cast<FpArith>(f.op)) {
    // The chained forms round twice, once in mul and again in add; the fused forms below round
    // only once.
    case FpArith::Mla: result = unit.add(d, unit.mul(n, m)); break;
    case FpArith::Mls: result = unit.add(d, fp::negate(unit.mul(n, m))); break;
    // The operands are negated, not the finished sum, because rounding toward either infinity
    // depends on the sign of the value being rounded. With d = 1, n = 2 and m = 3 this adds -1 and
    // -6 to give -7.
    case FpArith::Nmla: result = unit.add(fp::negate(d), fp::negate(unit.mul(n, m))); break;
    case FpArith::Nmls: result = unit.add(fp::negate(d), unit.mul(n, m)); break;
    case FpArith::Fma: result = unit.fused_mul_add(d, n, m); break;
    // Flipping the sign of one factor negates the exact product, so no extra rounding creeps in.
    case FpArith::Fms: result = unit.fused_mul_add(d, fp::negate(n), m); break;
    case FpArith::Fnma: result = unit.fused_mul_add(fp::negate(d), fp::negate(n), m); break;
    case FpArith::Fnms: result = unit.fused_mul_add(fp::negate(d), n, m); break;
    case FpArith::Mul:
        result = unit.mul(n, m);
        cycles = timing::kFp;
        break;
    case FpArith::Nmul:
        result = fp::negate(unit.mul(n, m));
        cycles = timing::kFp;
        break;
    case FpArith::Add:
        result = unit.add(n, m);
        cycles = timing::kFp;
        break;
    case FpArith::Sub:
        result = unit.sub(n, m);
        cycles = timing::kFp;
        break;
    case FpArith::Div:
        result = unit.div(n, m);
        cycles = timing::kFpDivideSqrt;
        break;
    // Leaves before Sd is written or cycles are charged.
    default: return Undefined;
    }
    cpu.s[f.sd] = result;
    cpu.add_cycles(cycles);
    return Ok;
}

Result t32_fp_unary(Cpu& cpu, const Fields& f) {
    if (!cpu.fp_check()) return Fault;
    const uint32_t m = cpu.s[f.sm];
    // Mov, Abs and Neg work on the bits alone, so they raise no FPSCR flags even for a NaN; Sqrt
    // needs a Unit and returns early to charge its own cost.
    switch (static_cast<FpUnary>(f.op)) {
    case FpUnary::Mov: cpu.s[f.sd] = m; break;
    case FpUnary::Abs: cpu.s[f.sd] = fp::absolute(m); break;
    case FpUnary::Neg: cpu.s[f.sd] = fp::negate(m); break;
    case FpUnary::Sqrt:
        cpu.s[f.sd] = fp::Unit(cpu.fpscr).sqrt(m);
        cpu.add_cycles(timing::kFpDivideSqrt);
        return Ok;
    }
    cpu.add_cycles(timing::kFp);
    return Ok;
}

Result t32_fp_move_immediate(Cpu& cpu, const Fields& f) {
    if (!cpu.fp_check()) return Fault;
    cpu.s[f.sd] = vfp_expand_immediate(f.imm);
    cpu.add_cycles(timing::kFp);
    return Ok;
}

// VCVTB/VCVTT: the bottom or top half of the register holds the half.
Result t32_fp_convert_half(Cpu& cpu, const Fields& f) {
    if (!cpu.fp_check()) return Fault;
    fp::Unit unit(cpu.fpscr);
    const unsigned shift = f.upper ? 16 : 0;
    if (static_cast<FpHalf>(f.op) == FpHalf::ToSingle) {
        cpu.s[f.sd] = unit.half_to_single(static_cast<uint16_t>(cpu.s[f.sm] >> shift));
    } else {
        const uint32_t half = unit.single_to_half(cpu.s[f.sm]);
        // Replaces only the selected half and keeps the other: with shift 16, 0x11112222 and the
        // half 0x3C00 give 0x3C002222.
        cpu.s[f.sd] = (cpu.s[f.sd] & ~(0xFFFFu << shift)) | half << shift;
    }
    cpu.add_cycles(timing::kFp);
    return Ok;
}

namespace {

Result compare(Cpu& cpu, const Fields& f, uint32_t operand) {
    if (!cpu.fp_check()) return Fault;
    const uint32_t nzcv =
        fp::Unit(cpu.fpscr).compare(cpu.s[f.sd], operand, static_cast<FpCompare>(f.op) == FpCompare::Signalling);
    // Runs after compare has ORed its exception flags into the same word; the mask drops only the
    // old NZCV, so those flags survive.
    cpu.fpscr = (cpu.fpscr & 0x0FFFFFFF) | nzcv;
    cpu.add_cycles(timing::kFp);
    return Ok;
}

}  // namespace

Result t32_fp_compare(Cpu& cpu, const Fields& f) { return compare(cpu, f, cpu.s[f.sm]); }
Result t32_fp_compare_zero(Cpu& cpu, const Fields& f) { return compare(cpu, f, 0); }

Result t32_fp_from_integer(Cpu& cpu, const Fields& f) {
    if (!cpu.fp_check()) return Fault;
    // Rounds by FPSCR, as round_to_nearest stays false. Integers wider than 24 significant bits
    // may be inexact: 16777217 becomes 16777216 when rounding to nearest.
    cpu.s[f.sd] =
        fp::Unit(cpu.fpscr).from_fixed(cpu.s[f.sm], 32, 0, static_cast<Signedness>(f.op) == Signedness::Unsigned);
    cpu.add_cycles(timing::kFp);
    return Ok;
}

Result t32_fp_to_integer(Cpu& cpu, const Fields& f) {
    if (!cpu.fp_check()) return Fault;
    // The op carries both choices: bit 1 rounds toward zero, bit 0 means unsigned. For a signed
    // conversion, -1.5 gives -1 toward zero but -2 when FPSCR selects nearest.
    cpu.s[f.sd] = fp::Unit(cpu.fpscr).to_fixed(cpu.s[f.sm], 32, 0, fp_unsigned(f.op), fp_round_to_zero(f.op));
    cpu.add_cycles(timing::kFp);
    return Ok;
}

// VCVT between float and fixed point, in place in Sd. The encoding gives
// size - fraction bits as imm4:i; the pattern collects i:imm4.
Result t32_fp_fixed(Cpu& cpu, const Fields& f) {
    const unsigned size = f.wide ? 32 : 16;
    // Moves i from the top to the bottom: f.imm = 0x18 (i = 1, imm4 = 8) gives 17, which leaves 15
    // fraction bits at size 32.
    const unsigned imm = (f.imm & 0xF) << 1 | f.imm >> 4;
    // Must come before the subtraction below, which is unsigned and would wrap for a 16-bit size
    // with imm above 16.
    if (imm > size) return Undefined;
    if (!cpu.fp_check()) return Fault;
    const unsigned fraction_bits = size - imm;
    fp::Unit unit(cpu.fpscr);
    const bool is_unsigned = fp_unsigned(f.op);
    if (fp_to_fixed(f.op)) {
        // A 16-bit result comes sign- or zero-extended.
        cpu.s[f.sd] = unit.to_fixed(cpu.s[f.sd], size, fraction_bits, is_unsigned, true);
    } else {
        // The last argument here means round to nearest, whereas in to_fixed above it means toward
        // zero; neither direction uses the FPSCR rounding mode.
        cpu.s[f.sd] = unit.from_fixed(cpu.s[f.sd], size, fraction_bits, is_unsigned, true);
    }
    cpu.add_cycles(timing::kFp);
    return Ok;
}

// An encoding of coprocessor 10 or 11 that this unit does not have (double
// precision, for example): NOCP while the FPU is disabled, else UNDEFINED.
Result t32_fp_unallocated(Cpu& cpu, const Fields&) {
    if (!cpu.fp_enabled()) {
        cpu.no_coprocessor();
        return Fault;
    }
    return Undefined;
}

}  // namespace sim::isa
