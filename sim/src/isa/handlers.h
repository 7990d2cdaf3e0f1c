// The instruction handlers the decode tables point to, grouped by the file
// that implements them, and the operations the table entries name. Each
// handler receives its instruction's decoded fields (decoder.h).
#pragma once

#include "isa/decoder.h"

#include <algorithm>
#include <iterator>

namespace sim::isa {

// --- Operations named by the table entries ------------------------------------

// Data processing: the logical and arithmetic operations, the compares and
// moves (which write no register / read no Rn) and the shifts.
enum class Alu : uint8_t {
    And,
    Bic,
    Orr,
    Orn,
    Eor,
    Add,
    Adc,
    Sbc,
    Sub,
    Rsb,
    Tst,
    Teq,
    Cmn,
    Cmp,
    Mov,
    Mvn,
    Lsl,
    Lsr,
    Asr,
    Ror
};

// Sign and zero extension: the source width and whether two lanes extend.
enum class Extend : uint8_t { Sxth, Uxth, Sxtb16, Uxtb16, Sxtb, Uxtb };
enum class Reverse : uint8_t { Rev, Rev16, Rbit, Revsh };

enum class Signedness : uint8_t { Signed, Unsigned };

// Whether a multiply-accumulate (or a dual multiply's second product) adds
// or subtracts.
enum class Accumulate : uint8_t { Add, Subtract };
enum class LongMultiply : uint8_t { Smull, Umull, Smlal, Umlal, Umaal };
enum class SaturatingArithmetic : uint8_t { Qadd, Qdadd, Qsub, Qdsub };

// The parallel add/subtract family: which lanes add or subtract, and what
// happens to each lane's result.
enum class Lanes : uint8_t { Add16, Asx, Sax, Sub16, Add8, Sub8 };
enum class LaneResult : uint8_t { Modular, Saturating, Halving };
constexpr uint8_t parallel(Lanes lanes, LaneResult result, Signedness sign) {
    return static_cast<uint8_t>(static_cast<unsigned>(lanes) | static_cast<unsigned>(result) << 3 |
                                static_cast<unsigned>(sign) << 5);
}
constexpr Lanes parallel_lanes(uint8_t op) { return static_cast<Lanes>(op & 7); }
constexpr LaneResult parallel_result(uint8_t op) { return static_cast<LaneResult>((op >> 3) & 3); }
constexpr bool parallel_unsigned(uint8_t op) { return (op >> 5) & 1; }

// A single load or store's size in bytes, and whether a load sign-extends.
enum class Access : uint8_t { Byte = 1, Half = 2, Word = 4, SignedByte = 1 | 8, SignedHalf = 2 | 8 };
constexpr unsigned access_size(Access a) { return static_cast<unsigned>(a) & 7; }
constexpr bool access_signed(Access a) { return static_cast<unsigned>(a) & 8; }

// LDM/STM: the list goes up from Rn, or ends just below it.
enum class Order : uint8_t { IncrementAfter, DecrementBefore };

enum class CompareBranch : uint8_t { IfZero, IfNonZero };
enum class Hint : uint8_t { Nop, Yield, Wfe, Wfi, Sev };
enum class Barrier : uint8_t { Dsb, Dmb, Isb };
enum class Cps : uint8_t { Enable, Disable };

// Floating point: the arithmetic of three registers, of one, and the
// conversions' operand kinds.
enum class FpArith : uint8_t { Mla, Mls, Nmla, Nmls, Mul, Nmul, Add, Sub, Div, Fma, Fms, Fnma, Fnms };
enum class FpUnary : uint8_t { Mov, Abs, Neg, Sqrt };
enum class FpHalf : uint8_t { ToSingle, ToHalf };
enum class FpCompare : uint8_t { Quiet, Signalling };  // VCMPE: a quiet NaN raises Invalid Operation too
enum class FpDirection : uint8_t { FromCore, ToCore };
enum class FpWidth : uint8_t { Single, Double };
// VCVT between float and integer: toward zero (VCVT) or by FPSCR (VCVTR).
constexpr uint8_t fp_to_integer(bool round_to_zero, Signedness sign) {
    return static_cast<uint8_t>(round_to_zero << 1 | static_cast<unsigned>(sign));
}
constexpr bool fp_round_to_zero(uint8_t op) { return op & 2; }
// VCVT between float and fixed point, in either direction.
constexpr uint8_t fp_fixed(bool to_fixed, Signedness sign) {
    return static_cast<uint8_t>(to_fixed << 1 | static_cast<unsigned>(sign));
}
constexpr bool fp_to_fixed(uint8_t op) { return op & 2; }
constexpr bool fp_unsigned(uint8_t op) { return static_cast<Signedness>(op & 1) == Signedness::Unsigned; }
constexpr uint8_t fp_multiple(Order order, FpWidth width) {
    return static_cast<uint8_t>(static_cast<unsigned>(order) | static_cast<unsigned>(width) << 1);
}
constexpr Order fp_multiple_order(uint8_t op) { return static_cast<Order>(op & 1); }
constexpr FpWidth fp_multiple_width(uint8_t op) { return static_cast<FpWidth>(op >> 1); }

// --- Handlers -----------------------------------------------------------------

// Whether h is one of a set of handlers (the decoder's and the blocks' lists).
template <size_t N>
bool one_of(Handler h, const Handler (&set)[N]) {
    return std::find(std::begin(set), std::end(set), h) != std::end(set);
}

// The block executor's instance of h for these fields (specialise.h), or
// h itself. Each file that has instances answers for its own handlers.
Handler specialised(Handler h, const Fields& f);
Handler specialised_data_processing(Handler h, const Fields& f);
Handler specialised_load_store(Handler h, const Fields& f);
Handler specialised_branch(Handler h, const Fields& f);

// data_processing.cpp: arithmetic, logic, moves, shifts, address arithmetic
Result t16_shift_imm(Cpu& cpu, const Fields& f);
Result t16_add_sub_reg(Cpu& cpu, const Fields& f);
Result t16_add_sub_imm3(Cpu& cpu, const Fields& f);
Result t16_imm8(Cpu& cpu, const Fields& f);
Result t16_alu(Cpu& cpu, const Fields& f);
Result t16_add_high(Cpu& cpu, const Fields& f);
Result t16_cmp_high(Cpu& cpu, const Fields& f);
Result t16_mov_high(Cpu& cpu, const Fields& f);
Result t16_adr(Cpu& cpu, const Fields& f);
Result t16_add_sp_imm8(Cpu& cpu, const Fields& f);
Result t16_adjust_sp(Cpu& cpu, const Fields& f);
Result t32_dp_shifted_reg(Cpu& cpu, const Fields& f);
Result t32_dp_modified_imm(Cpu& cpu, const Fields& f);
Result t32_add_sub_wide(Cpu& cpu, const Fields& f);
Result t32_movw(Cpu& cpu, const Fields& f);
Result t32_movt(Cpu& cpu, const Fields& f);
Result t32_shift_reg(Cpu& cpu, const Fields& f);

// bit_manipulation.cpp: extend, byte reverse, bit fields, CLZ
Result t16_extend(Cpu& cpu, const Fields& f);
Result t16_reverse(Cpu& cpu, const Fields& f);
Result t32_extend(Cpu& cpu, const Fields& f);
Result t32_reverse(Cpu& cpu, const Fields& f);
Result t32_count_leading_zeros(Cpu& cpu, const Fields& f);
Result t32_bitfield_extract(Cpu& cpu, const Fields& f);
Result t32_bitfield_insert(Cpu& cpu, const Fields& f);

// multiply.cpp: multiplies, multiply-accumulates, divides, USAD8
Result t16_mul(Cpu& cpu, const Fields& f);
Result t32_multiply(Cpu& cpu, const Fields& f);
Result t32_multiply_halves(Cpu& cpu, const Fields& f);
Result t32_dual_multiply(Cpu& cpu, const Fields& f);
Result t32_multiply_word_half(Cpu& cpu, const Fields& f);
Result t32_most_significant_multiply(Cpu& cpu, const Fields& f);
Result t32_sum_absolute_differences(Cpu& cpu, const Fields& f);
Result t32_long_multiply(Cpu& cpu, const Fields& f);
Result t32_long_multiply_halves(Cpu& cpu, const Fields& f);
Result t32_long_dual_multiply(Cpu& cpu, const Fields& f);
Result t32_divide(Cpu& cpu, const Fields& f);

// dsp.cpp: saturation, parallel add/subtract, SEL, pack
Result t32_saturate(Cpu& cpu, const Fields& f);
Result t32_saturate16(Cpu& cpu, const Fields& f);
Result t32_saturating_add_sub(Cpu& cpu, const Fields& f);
Result t32_parallel(Cpu& cpu, const Fields& f);
Result t32_select(Cpu& cpu, const Fields& f);
Result t32_pkh(Cpu& cpu, const Fields& f);

// load_store.cpp: single, dual and exclusive loads and stores
Result t16_ldr_literal(Cpu& cpu, const Fields& f);
Result t16_load_reg(Cpu& cpu, const Fields& f);
Result t16_store_reg(Cpu& cpu, const Fields& f);
Result t16_load_imm(Cpu& cpu, const Fields& f);
Result t16_store_imm(Cpu& cpu, const Fields& f);
Result t16_load_sp(Cpu& cpu, const Fields& f);
Result t16_store_sp(Cpu& cpu, const Fields& f);
Result t32_load_literal(Cpu& cpu, const Fields& f);
Result t32_load_imm12(Cpu& cpu, const Fields& f);
Result t32_load_imm8(Cpu& cpu, const Fields& f);
Result t32_load_unprivileged(Cpu& cpu, const Fields& f);
Result t32_load_reg(Cpu& cpu, const Fields& f);
Result t32_store_imm12(Cpu& cpu, const Fields& f);
Result t32_store_imm8(Cpu& cpu, const Fields& f);
Result t32_store_unprivileged(Cpu& cpu, const Fields& f);
Result t32_store_reg(Cpu& cpu, const Fields& f);
Result t32_memory_hint(Cpu& cpu, const Fields& f);
Result t32_load_dual(Cpu& cpu, const Fields& f);
Result t32_store_dual(Cpu& cpu, const Fields& f);
Result t32_ldrex(Cpu& cpu, const Fields& f);
Result t32_strex(Cpu& cpu, const Fields& f);
Result t32_ldrex_byte_half(Cpu& cpu, const Fields& f);
Result t32_strex_byte_half(Cpu& cpu, const Fields& f);

// load_store_multiple.cpp: LDM, STM, PUSH, POP
Result t16_push(Cpu& cpu, const Fields& f);
Result t16_pop(Cpu& cpu, const Fields& f);
Result t16_stm(Cpu& cpu, const Fields& f);
Result t16_ldm(Cpu& cpu, const Fields& f);
Result t32_stm(Cpu& cpu, const Fields& f);
Result t32_ldm(Cpu& cpu, const Fields& f);

// branch.cpp: branches, IT, table branches
Result t16_b(Cpu& cpu, const Fields& f);
Result t16_b_cond(Cpu& cpu, const Fields& f);
Result t16_bx(Cpu& cpu, const Fields& f);
Result t16_blx(Cpu& cpu, const Fields& f);
Result t16_cbz(Cpu& cpu, const Fields& f);
Result t16_it(Cpu& cpu, const Fields& f);
Result t32_b(Cpu& cpu, const Fields& f);
Result t32_b_cond(Cpu& cpu, const Fields& f);
Result t32_bl(Cpu& cpu, const Fields& f);
Result t32_table_branch(Cpu& cpu, const Fields& f);

// system.cpp: special registers, hints, barriers, exception-raising instructions
Result t16_cps(Cpu& cpu, const Fields& f);
Result hint(Cpu& cpu, const Fields& f);
Result t16_bkpt(Cpu& cpu, const Fields& f);
Result t16_svc(Cpu& cpu, const Fields& f);
Result undefined(Cpu& cpu, const Fields& f);
Result t32_barrier(Cpu& cpu, const Fields& f);
Result t32_clrex(Cpu& cpu, const Fields& f);
Result t32_mrs(Cpu& cpu, const Fields& f);
Result t32_msr(Cpu& cpu, const Fields& f);
Result t32_coprocessor(Cpu& cpu, const Fields& f);

// fp_data_processing.cpp: floating-point arithmetic, compares, conversions
Result t32_fp_arith(Cpu& cpu, const Fields& f);
Result t32_fp_unary(Cpu& cpu, const Fields& f);
Result t32_fp_move_immediate(Cpu& cpu, const Fields& f);
Result t32_fp_convert_half(Cpu& cpu, const Fields& f);
Result t32_fp_compare(Cpu& cpu, const Fields& f);
Result t32_fp_compare_zero(Cpu& cpu, const Fields& f);
Result t32_fp_from_integer(Cpu& cpu, const Fields& f);
Result t32_fp_to_integer(Cpu& cpu, const Fields& f);
Result t32_fp_fixed(Cpu& cpu, const Fields& f);
Result t32_fp_unallocated(Cpu& cpu, const Fields& f);

// fp_transfer.cpp: floating-point loads, stores, register moves, VMRS/VMSR
Result t32_fp_move_single(Cpu& cpu, const Fields& f);
Result t32_fp_move_scalar(Cpu& cpu, const Fields& f);
Result t32_fp_move_two_singles(Cpu& cpu, const Fields& f);
Result t32_fp_move_double(Cpu& cpu, const Fields& f);
Result t32_vmsr(Cpu& cpu, const Fields& f);
Result t32_vmrs(Cpu& cpu, const Fields& f);
Result t32_fp_load(Cpu& cpu, const Fields& f);
Result t32_fp_store(Cpu& cpu, const Fields& f);
Result t32_fp_load_multiple(Cpu& cpu, const Fields& f);
Result t32_fp_store_multiple(Cpu& cpu, const Fields& f);

}  // namespace sim::isa
