// Multiplies: 32-bit and long multiplies with accumulate, the DSP
// multiplies on halfwords (setting Q where an accumulation overflows), and
// hardware division with its optional divide-by-zero trap.
#include "isa/alu.h"
#include "isa/handlers.h"
#include "isa/timing.h"

#include <cstdlib>

namespace sim::isa {
using enum Result;

namespace {

// The cast to int16_t makes the widening to 32 bits sign-extend: 0x0000FFFF gives -1, not 65535.
int32_t low_half(uint32_t v) { return static_cast<int16_t>(v); }
int32_t high_half(uint32_t v) { return static_cast<int16_t>(v >> 16); }
int32_t half(uint32_t v, bool top) { return top ? high_half(v) : low_half(v); }

// Writes a 32-bit result of a signed accumulation, setting Q when it did
// not fit.
void write_saturating_q(Cpu& cpu, unsigned d, int64_t result) {
    // The low 32 bits are stored wrapped, not clamped: 0x7FFFFFFF + 1 leaves 0x80000000 in Rd and
    // sets Q. Q is sticky here; a result that fits does not clear it.
    cpu.r[d] = static_cast<uint32_t>(result);
    if (result != static_cast<int32_t>(result)) cpu.q = true;
}

// Rn, Ra, Rd, Rm of the multiply group: none may be SP or PC (Ra may be
// 1111 to mean "no accumulate").
bool valid_operands(const Fields& f) { return !bad_reg(f.rn) && !bad_reg(f.rd) && !bad_reg(f.rm) && f.ra != 13; }

// RdLo and RdHi must differ, since write_pair would otherwise put both halves in one register and
// lose the low one.
bool valid_long_operands(const Fields& f) {
    return !bad_reg(f.rn) && !bad_reg(f.rdlo) && !bad_reg(f.rdhi) && !bad_reg(f.rm) && f.rdlo != f.rdhi;
}

// RdHi:RdLo as one 64-bit accumulator. RdHi is widened before the shift, as shifting a 32-bit
// value by 32 is undefined.
uint64_t pair(const Cpu& cpu, const Fields& f) { return (uint64_t{cpu.r[f.rdhi]} << 32) | cpu.r[f.rdlo]; }

// Overwrites the registers pair() reads, so callers finish the whole sum first.
void write_pair(Cpu& cpu, const Fields& f, uint64_t value) {
    cpu.r[f.rdlo] = static_cast<uint32_t>(value);
    cpu.r[f.rdhi] = static_cast<uint32_t>(value >> 32);
}

// Valid only for handlers whose op holds an Accumulate; t32_long_multiply and t32_divide read the
// same field as other enums.
bool subtracts(const Fields& f) { return static_cast<Accumulate>(f.op) == Accumulate::Subtract; }

}  // namespace

Result t16_mul(Cpu& cpu, const Fields& f) {
    const uint32_t result = cpu.r[f.rn] * cpu.r[f.rd];
    cpu.r[f.rd] = result;
    // Inside an IT block the flags stay as they were.
    if (!in_it_block(cpu)) set_nz(cpu, result);
    cpu.add_cycles(timing::kMultiply);
    return Ok;
}

// MUL, MLA, MLS.
Result t32_multiply(Cpu& cpu, const Fields& f) {
    if (!valid_operands(f)) return Undefined;
    const uint32_t product = cpu.r[f.rn] * cpu.r[f.rm];
    if (subtracts(f)) {
        // Ra = 15 means "no accumulate" only for the adding form; a subtraction has no such form
        // and is rejected before Rd changes.
        if (f.ra == 15) return Undefined;
        cpu.r[f.rd] = cpu.r[f.ra] - product;
    } else {
        cpu.r[f.rd] = f.ra == 15 ? product : cpu.r[f.ra] + product;
    }
    cpu.add_cycles(timing::kMultiply);
    return Ok;
}

// SMUL<x><y>, SMLA<x><y>.
Result t32_multiply_halves(Cpu& cpu, const Fields& f) {
    if (!valid_operands(f)) return Undefined;
    // The largest product, -32768 * -32768 = 0x40000000, fits 32 bits, so only the form with Ra
    // can set Q.
    const int64_t product = int64_t{half(cpu.r[f.rn], f.n_high)} * half(cpu.r[f.rm], f.m_high);
    if (f.ra == 15)
        cpu.r[f.rd] = static_cast<uint32_t>(product);
    else
        write_saturating_q(cpu, f.rd, product + static_cast<int32_t>(cpu.r[f.ra]));
    cpu.add_cycles(timing::kMultiply);
    return Ok;
}

// SMUAD, SMLAD, SMUSD, SMLSD (X: swap the halves of Rm).
Result t32_dual_multiply(Cpu& cpu, const Fields& f) {
    if (!valid_operands(f)) return Undefined;
    const uint32_t m = f.m_high ? shift(cpu.r[f.rm], Shift::Ror, 16, false) : cpu.r[f.rm];
    const int64_t p1 = int64_t{low_half(cpu.r[f.rn])} * low_half(m);
    const int64_t p2 = int64_t{high_half(cpu.r[f.rn])} * high_half(m);
    // The sum stays in 64 bits and is tested for overflow once, at the end. With all four halves
    // 0x8000, p1 + p2 is 2^31, which sets Q even without Ra; adding Ra = -1 brings it back to
    // 0x7FFFFFFF and Q is left alone.
    int64_t result = subtracts(f) ? p1 - p2 : p1 + p2;
    if (f.ra != 15) result += static_cast<int32_t>(cpu.r[f.ra]);
    write_saturating_q(cpu, f.rd, result);
    cpu.add_cycles(timing::kMultiply);
    return Ok;
}

// SMULW<y>, SMLAW<y>: the top 32 bits of the 48-bit product.
Result t32_multiply_word_half(Cpu& cpu, const Fields& f) {
    if (!valid_operands(f)) return Undefined;
    const int64_t product = int64_t{static_cast<int32_t>(cpu.r[f.rn])} * half(cpu.r[f.rm], f.m_high);
    // The arithmetic shift rounds towards minus infinity: a product of -1 scales to -1, not 0.
    const int64_t scaled = product >> 16;
    if (f.ra == 15)
        cpu.r[f.rd] = static_cast<uint32_t>(scaled);
    else
        write_saturating_q(cpu, f.rd, scaled + static_cast<int32_t>(cpu.r[f.ra]));
    cpu.add_cycles(timing::kMultiply);
    return Ok;
}

// SMMUL, SMMLA, SMMLS (R: round instead of truncating).
Result t32_most_significant_multiply(Cpu& cpu, const Fields& f) {
    if (!valid_operands(f)) return Undefined;
    const bool subtract = subtracts(f);
    if (subtract && f.ra == 15) return Undefined;
    const int64_t product = int64_t{static_cast<int32_t>(cpu.r[f.rn])} * static_cast<int32_t>(cpu.r[f.rm]);
    const uint64_t acc = f.ra == 15 ? 0 : uint64_t{cpu.r[f.ra]} << 32;
    // Ra is the upper word and the full 64 bits take part, so a borrow from the low word counts:
    // Ra = 5 minus a product of 1 gives 4, or 5 when rounded. Unsigned arithmetic lets the sum
    // wrap.
    uint64_t result = subtract ? acc - static_cast<uint64_t>(product) : acc + static_cast<uint64_t>(product);
    if (f.round) result += 0x80000000u;
    cpu.r[f.rd] = static_cast<uint32_t>(result >> 32);
    cpu.add_cycles(timing::kMultiply);
    return Ok;
}

// USAD8, USADA8.
Result t32_sum_absolute_differences(Cpu& cpu, const Fields& f) {
    if (!valid_operands(f)) return Undefined;
    uint32_t sum = f.ra == 15 ? 0 : cpu.r[f.ra];
    // One pass per byte lane, with bytes taken as unsigned: 0x01020304 against 0x04030201 adds 3 +
    // 1 + 1 + 3 = 8.
    for (unsigned shift_by = 0; shift_by < 32; shift_by += 8) {
        const int x = (cpu.r[f.rn] >> shift_by) & 0xFF, y = (cpu.r[f.rm] >> shift_by) & 0xFF;
        sum += static_cast<uint32_t>(std::abs(x - y));
    }
    cpu.r[f.rd] = sum;
    cpu.add_cycles(timing::kMultiply);
    return Ok;
}

// SMULL, UMULL, SMLAL, UMLAL, UMAAL.
Result t32_long_multiply(Cpu& cpu, const Fields& f) {
    if (!valid_long_operands(f)) return Undefined;
    const uint32_t n = cpu.r[f.rn], m = cpu.r[f.rm];
    const uint64_t unsigned_product = uint64_t{n} * m;
    // For n = 0xFFFFFFFF and m = 2 this is -2, while the unsigned product is 0x1FFFFFFFE. It is
    // held as uint64_t so that accumulating wraps without signed overflow.
    const auto signed_product = static_cast<uint64_t>(int64_t{static_cast<int32_t>(n)} * static_cast<int32_t>(m));
    uint64_t result;
    switch (static_cast<LongMultiply>(f.op)) {
    case LongMultiply::Smull: result = signed_product; break;
    case LongMultiply::Umull: result = unsigned_product; break;
    case LongMultiply::Smlal: result = pair(cpu, f) + signed_product; break;
    case LongMultiply::Umlal: result = pair(cpu, f) + unsigned_product; break;
    // Adds the two registers as separate 32-bit values, not as a pair; even with all inputs
    // 0xFFFFFFFF the total is exactly 2^64 - 1, so no carry is lost.
    default: result = unsigned_product + cpu.r[f.rdlo] + cpu.r[f.rdhi]; break;  // UMAAL
    }
    write_pair(cpu, f, result);
    cpu.add_cycles(timing::kLongMultiply);
    return Ok;
}

// SMLAL<x><y>.
Result t32_long_multiply_halves(Cpu& cpu, const Fields& f) {
    if (!valid_long_operands(f)) return Undefined;
    const int64_t product = int64_t{half(cpu.r[f.rn], f.n_high)} * half(cpu.r[f.rm], f.m_high);
    // The cast sign-extends, so a negative product also borrows from RdHi. The 64-bit sum wraps
    // and Q is not touched.
    write_pair(cpu, f, pair(cpu, f) + static_cast<uint64_t>(product));
    cpu.add_cycles(timing::kLongMultiply);
    return Ok;
}

// SMLALD, SMLSLD (X: swap the halves of Rm).
Result t32_long_dual_multiply(Cpu& cpu, const Fields& f) {
    if (!valid_long_operands(f)) return Undefined;
    const uint32_t m = f.m_high ? shift(cpu.r[f.rm], Shift::Ror, 16, false) : cpu.r[f.rm];
    const int64_t p1 = int64_t{low_half(cpu.r[f.rn])} * low_half(m);
    const int64_t p2 = int64_t{high_half(cpu.r[f.rn])} * high_half(m);
    // Only the second product is subtracted; the accumulator pair is added in both forms.
    const int64_t sum = subtracts(f) ? p1 - p2 : p1 + p2;
    write_pair(cpu, f, pair(cpu, f) + static_cast<uint64_t>(sum));
    cpu.add_cycles(timing::kLongMultiply);
    return Ok;
}

// SDIV, UDIV. Division by zero gives 0 unless CCR.DIV_0_TRP makes it a
// UsageFault; INT_MIN / -1 gives INT_MIN.
Result t32_divide(Cpu& cpu, const Fields& f) {
    if (bad_reg(f.rn) || bad_reg(f.rd) || bad_reg(f.rm)) return Undefined;
    const bool is_unsigned = static_cast<Signedness>(f.op) == Signedness::Unsigned;
    const uint32_t dividend = cpu.r[f.rn], divisor = cpu.r[f.rm];
    // Tested before any write, so a trapped division leaves Rd unchanged and adds no cycles here.
    if (divisor == 0 && cpu.divide_by_zero_traps()) {
        cpu.divide_by_zero();
        return Fault;
    }
    uint32_t result, dividend_magnitude, divisor_magnitude;
    if (is_unsigned) {
        result = divisor == 0 ? 0 : dividend / divisor;
        dividend_magnitude = dividend;
        divisor_magnitude = divisor;
    } else {
        const auto sn = static_cast<int32_t>(dividend), sm = static_cast<int32_t>(divisor);
        // Zero and INT32_MIN / -1 are picked out first because the C++ division is undefined for
        // both.
        if (sm == 0)
            result = 0;
        else if (sn == INT32_MIN && sm == -1)
            result = dividend;
        else
            result = static_cast<uint32_t>(sn / sm);
        // Negating as unsigned keeps INT32_MIN defined: its magnitude is 0x80000000. The
        // magnitudes serve only the cycle count.
        dividend_magnitude = sn < 0 ? 0u - dividend : dividend;
        divisor_magnitude = sm < 0 ? 0u - divisor : divisor;
    }
    cpu.r[f.rd] = result;
    cpu.add_cycles(timing::divide(dividend_magnitude, divisor_magnitude));
    return Ok;
}

}  // namespace sim::isa
