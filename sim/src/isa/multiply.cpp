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

int32_t low_half(uint32_t v) { return static_cast<int16_t>(v); }
int32_t high_half(uint32_t v) { return static_cast<int16_t>(v >> 16); }
int32_t half(uint32_t v, bool top) { return top ? high_half(v) : low_half(v); }

// Writes a 32-bit result of a signed accumulation, setting Q when it did
// not fit.
void write_saturating_q(Cpu& cpu, unsigned d, int64_t result) {
    cpu.r[d] = static_cast<uint32_t>(result);
    if (result != static_cast<int32_t>(result))
        cpu.q = true;
}

struct Operands {
    unsigned n, a, d, m;
};

// Rn, Ra, Rd, Rm of the multiply group; false when one is SP or PC (Ra may
// be 1111 to mean "no accumulate").
bool operands(uint32_t insn, Operands& o) {
    o = {bits<19, 16>(insn), bits<15, 12>(insn), bits<11, 8>(insn), bits<3, 0>(insn)};
    return !bad_reg(o.n) && !bad_reg(o.d) && !bad_reg(o.m) && o.a != 13;
}

struct LongOperands {
    unsigned n, lo, hi, m;
};

bool long_operands(uint32_t insn, LongOperands& o) {
    o = {bits<19, 16>(insn), bits<15, 12>(insn), bits<11, 8>(insn), bits<3, 0>(insn)};
    return !bad_reg(o.n) && !bad_reg(o.lo) && !bad_reg(o.hi) && !bad_reg(o.m) && o.lo != o.hi;
}

uint64_t pair(const Cpu& cpu, const LongOperands& o) { return (uint64_t{cpu.r[o.hi]} << 32) | cpu.r[o.lo]; }

void write_pair(Cpu& cpu, const LongOperands& o, uint64_t value) {
    cpu.r[o.lo] = static_cast<uint32_t>(value);
    cpu.r[o.hi] = static_cast<uint32_t>(value >> 32);
}

}  // namespace

Result t16_mul(Cpu& cpu, uint32_t insn) {
    const unsigned d = bits<2, 0>(insn);
    const uint32_t result = cpu.r[bits<5, 3>(insn)] * cpu.r[d];
    cpu.r[d] = result;
    if (!in_it_block(cpu))
        set_nz(cpu, result);
    cpu.add_cycles(timing::kMultiply);
    return Ok;
}

// MUL, MLA, MLS.
Result t32_multiply(Cpu& cpu, uint32_t insn) {
    Operands o;
    if (!operands(insn, o))
        return Undefined;
    const uint32_t product = cpu.r[o.n] * cpu.r[o.m];
    if (bits<5, 4>(insn) == 1) {
        if (o.a == 15)
            return Undefined;
        cpu.r[o.d] = cpu.r[o.a] - product;
    } else {
        cpu.r[o.d] = o.a == 15 ? product : cpu.r[o.a] + product;
    }
    cpu.add_cycles(timing::kMultiply);
    return Ok;
}

// SMUL<x><y>, SMLA<x><y>.
Result t32_multiply_halves(Cpu& cpu, uint32_t insn) {
    Operands o;
    if (!operands(insn, o))
        return Undefined;
    const int64_t product = int64_t{half(cpu.r[o.n], bit<5>(insn))} * half(cpu.r[o.m], bit<4>(insn));
    if (o.a == 15)
        cpu.r[o.d] = static_cast<uint32_t>(product);
    else
        write_saturating_q(cpu, o.d, product + static_cast<int32_t>(cpu.r[o.a]));
    cpu.add_cycles(timing::kMultiply);
    return Ok;
}

// SMUAD, SMLAD, SMUSD, SMLSD (X: swap the halves of Rm).
Result t32_dual_multiply(Cpu& cpu, uint32_t insn) {
    Operands o;
    if (!operands(insn, o))
        return Undefined;
    const uint32_t m = bit<4>(insn) ? shift(cpu.r[o.m], Shift::Ror, 16, false) : cpu.r[o.m];
    const int64_t p1 = int64_t{low_half(cpu.r[o.n])} * low_half(m);
    const int64_t p2 = int64_t{high_half(cpu.r[o.n])} * high_half(m);
    const bool subtract = bits<22, 20>(insn) == 0b100;
    int64_t result = subtract ? p1 - p2 : p1 + p2;
    if (o.a != 15)
        result += static_cast<int32_t>(cpu.r[o.a]);
    write_saturating_q(cpu, o.d, result);
    cpu.add_cycles(timing::kMultiply);
    return Ok;
}

// SMULW<y>, SMLAW<y>: the top 32 bits of the 48-bit product.
Result t32_multiply_word_half(Cpu& cpu, uint32_t insn) {
    Operands o;
    if (!operands(insn, o))
        return Undefined;
    const int64_t product = int64_t{static_cast<int32_t>(cpu.r[o.n])} * half(cpu.r[o.m], bit<4>(insn));
    const int64_t scaled = product >> 16;
    if (o.a == 15)
        cpu.r[o.d] = static_cast<uint32_t>(scaled);
    else
        write_saturating_q(cpu, o.d, scaled + static_cast<int32_t>(cpu.r[o.a]));
    cpu.add_cycles(timing::kMultiply);
    return Ok;
}

// SMMUL, SMMLA, SMMLS (R: round instead of truncating).
Result t32_most_significant_multiply(Cpu& cpu, uint32_t insn) {
    Operands o;
    if (!operands(insn, o))
        return Undefined;
    const bool subtract = bits<22, 20>(insn) == 0b110;
    if (subtract && o.a == 15)
        return Undefined;
    const int64_t product = int64_t{static_cast<int32_t>(cpu.r[o.n])} * static_cast<int32_t>(cpu.r[o.m]);
    const uint64_t acc = o.a == 15 ? 0 : uint64_t{cpu.r[o.a]} << 32;
    uint64_t result = subtract ? acc - static_cast<uint64_t>(product) : acc + static_cast<uint64_t>(product);
    if (bit<4>(insn))
        result += 0x80000000u;
    cpu.r[o.d] = static_cast<uint32_t>(result >> 32);
    cpu.add_cycles(timing::kMultiply);
    return Ok;
}

// USAD8, USADA8.
Result t32_sum_absolute_differences(Cpu& cpu, uint32_t insn) {
    Operands o;
    if (!operands(insn, o))
        return Undefined;
    uint32_t sum = o.a == 15 ? 0 : cpu.r[o.a];
    for (unsigned shift_by = 0; shift_by < 32; shift_by += 8) {
        const int x = (cpu.r[o.n] >> shift_by) & 0xFF, y = (cpu.r[o.m] >> shift_by) & 0xFF;
        sum += static_cast<uint32_t>(std::abs(x - y));
    }
    cpu.r[o.d] = sum;
    cpu.add_cycles(timing::kMultiply);
    return Ok;
}

// SMULL, UMULL, SMLAL, UMLAL, UMAAL.
Result t32_long_multiply(Cpu& cpu, uint32_t insn) {
    LongOperands o;
    if (!long_operands(insn, o))
        return Undefined;
    const uint32_t n = cpu.r[o.n], m = cpu.r[o.m];
    const uint64_t unsigned_product = uint64_t{n} * m;
    const auto signed_product = static_cast<uint64_t>(int64_t{static_cast<int32_t>(n)} * static_cast<int32_t>(m));
    uint64_t result;
    switch (bits<22, 20>(insn)) {
    case 0b000: result = signed_product; break;
    case 0b010: result = unsigned_product; break;
    case 0b100: result = pair(cpu, o) + signed_product; break;
    default:
        result = bits<7, 4>(insn) == 0b0110 ? unsigned_product + cpu.r[o.lo] + cpu.r[o.hi]  // UMAAL
                                              : pair(cpu, o) + unsigned_product;
        break;
    }
    write_pair(cpu, o, result);
    cpu.add_cycles(timing::kLongMultiply);
    return Ok;
}

// SMLAL<x><y>.
Result t32_long_multiply_halves(Cpu& cpu, uint32_t insn) {
    LongOperands o;
    if (!long_operands(insn, o))
        return Undefined;
    const int64_t product = int64_t{half(cpu.r[o.n], bit<5>(insn))} * half(cpu.r[o.m], bit<4>(insn));
    write_pair(cpu, o, pair(cpu, o) + static_cast<uint64_t>(product));
    cpu.add_cycles(timing::kLongMultiply);
    return Ok;
}

// SMLALD, SMLSLD (X: swap the halves of Rm).
Result t32_long_dual_multiply(Cpu& cpu, uint32_t insn) {
    LongOperands o;
    if (!long_operands(insn, o))
        return Undefined;
    const uint32_t m = bit<4>(insn) ? shift(cpu.r[o.m], Shift::Ror, 16, false) : cpu.r[o.m];
    const int64_t p1 = int64_t{low_half(cpu.r[o.n])} * low_half(m);
    const int64_t p2 = int64_t{high_half(cpu.r[o.n])} * high_half(m);
    const int64_t sum = bit<20>(insn) ? p1 - p2 : p1 + p2;
    write_pair(cpu, o, pair(cpu, o) + static_cast<uint64_t>(sum));
    cpu.add_cycles(timing::kLongMultiply);
    return Ok;
}

// SDIV, UDIV. Division by zero gives 0 unless CCR.DIV_0_TRP makes it a
// UsageFault; INT_MIN / -1 gives INT_MIN.
Result t32_divide(Cpu& cpu, uint32_t insn) {
    const unsigned n = bits<19, 16>(insn), d = bits<11, 8>(insn), m = bits<3, 0>(insn);
    if (bad_reg(n) || bad_reg(d) || bad_reg(m))
        return Undefined;
    const bool is_unsigned = bit<21>(insn);
    const uint32_t dividend = cpu.r[n], divisor = cpu.r[m];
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
        if (sm == 0)
            result = 0;
        else if (sn == INT32_MIN && sm == -1)
            result = dividend;
        else
            result = static_cast<uint32_t>(sn / sm);
        dividend_magnitude = sn < 0 ? 0u - dividend : dividend;
        divisor_magnitude = sm < 0 ? 0u - divisor : divisor;
    }
    cpu.r[d] = result;
    cpu.add_cycles(timing::divide(dividend_magnitude, divisor_magnitude));
    return Ok;
}

}  // namespace sim::isa
