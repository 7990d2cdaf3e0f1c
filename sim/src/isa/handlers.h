// The instruction handlers the decode tables point to, one declaration per
// handler, grouped by the file that implements them. Each receives the raw
// instruction (fields.h extracts its fields).
#pragma once

#include "isa/decoder.h"

namespace sim::isa {

// data_processing.cpp: arithmetic, logic, moves, shifts, address arithmetic
Result t16_shift_imm(Cpu& cpu, uint32_t insn);
Result t16_add_sub_3(Cpu& cpu, uint32_t insn);
Result t16_imm8(Cpu& cpu, uint32_t insn);
Result t16_alu(Cpu& cpu, uint32_t insn);
Result t16_add_high(Cpu& cpu, uint32_t insn);
Result t16_cmp_high(Cpu& cpu, uint32_t insn);
Result t16_mov_high(Cpu& cpu, uint32_t insn);
Result t16_adr(Cpu& cpu, uint32_t insn);
Result t16_add_sp_imm8(Cpu& cpu, uint32_t insn);
Result t16_adjust_sp(Cpu& cpu, uint32_t insn);
Result t32_dp_shifted_reg(Cpu& cpu, uint32_t insn);
Result t32_dp_modified_imm(Cpu& cpu, uint32_t insn);
Result t32_add_sub_wide(Cpu& cpu, uint32_t insn);
Result t32_movw(Cpu& cpu, uint32_t insn);
Result t32_movt(Cpu& cpu, uint32_t insn);
Result t32_shift_reg(Cpu& cpu, uint32_t insn);

// bit_manipulation.cpp: extend, byte reverse, bit fields, CLZ
Result t16_extend(Cpu& cpu, uint32_t insn);
Result t16_reverse(Cpu& cpu, uint32_t insn);
Result t32_extend(Cpu& cpu, uint32_t insn);
Result t32_reverse(Cpu& cpu, uint32_t insn);
Result t32_count_leading_zeros(Cpu& cpu, uint32_t insn);
Result t32_bitfield_extract(Cpu& cpu, uint32_t insn);
Result t32_bitfield_insert(Cpu& cpu, uint32_t insn);

// multiply.cpp: multiplies, multiply-accumulates, divides, USAD8
Result t16_mul(Cpu& cpu, uint32_t insn);
Result t32_multiply(Cpu& cpu, uint32_t insn);
Result t32_multiply_halves(Cpu& cpu, uint32_t insn);
Result t32_dual_multiply(Cpu& cpu, uint32_t insn);
Result t32_multiply_word_half(Cpu& cpu, uint32_t insn);
Result t32_most_significant_multiply(Cpu& cpu, uint32_t insn);
Result t32_sum_absolute_differences(Cpu& cpu, uint32_t insn);
Result t32_long_multiply(Cpu& cpu, uint32_t insn);
Result t32_long_multiply_halves(Cpu& cpu, uint32_t insn);
Result t32_long_dual_multiply(Cpu& cpu, uint32_t insn);
Result t32_divide(Cpu& cpu, uint32_t insn);

// dsp.cpp: saturation, parallel add/subtract, SEL, pack
Result t32_saturate(Cpu& cpu, uint32_t insn);
Result t32_saturate16(Cpu& cpu, uint32_t insn);
Result t32_saturating_add_sub(Cpu& cpu, uint32_t insn);
Result t32_parallel(Cpu& cpu, uint32_t insn);
Result t32_select(Cpu& cpu, uint32_t insn);
Result t32_pkh(Cpu& cpu, uint32_t insn);

// load_store.cpp: single, dual and exclusive loads and stores
Result t16_ldr_literal(Cpu& cpu, uint32_t insn);
Result t16_load_store_reg(Cpu& cpu, uint32_t insn);
Result t16_load_store_imm(Cpu& cpu, uint32_t insn);
Result t16_load_store_sp(Cpu& cpu, uint32_t insn);
Result t32_load(Cpu& cpu, uint32_t insn);
Result t32_store(Cpu& cpu, uint32_t insn);
Result t32_memory_hint(Cpu& cpu, uint32_t insn);
Result t32_load_store_dual(Cpu& cpu, uint32_t insn);
Result t32_ldrex(Cpu& cpu, uint32_t insn);
Result t32_strex(Cpu& cpu, uint32_t insn);
Result t32_ldrex_byte_half(Cpu& cpu, uint32_t insn);
Result t32_strex_byte_half(Cpu& cpu, uint32_t insn);

// load_store_multiple.cpp: LDM, STM, PUSH, POP
Result t16_push(Cpu& cpu, uint32_t insn);
Result t16_pop(Cpu& cpu, uint32_t insn);
Result t16_stm(Cpu& cpu, uint32_t insn);
Result t16_ldm(Cpu& cpu, uint32_t insn);
Result t32_stm(Cpu& cpu, uint32_t insn);
Result t32_ldm(Cpu& cpu, uint32_t insn);

// branch.cpp: branches, IT, table branches
Result t16_b(Cpu& cpu, uint32_t insn);
Result t16_b_cond(Cpu& cpu, uint32_t insn);
Result t16_bx(Cpu& cpu, uint32_t insn);
Result t16_blx(Cpu& cpu, uint32_t insn);
Result t16_cbz(Cpu& cpu, uint32_t insn);
Result t16_it(Cpu& cpu, uint32_t insn);
Result t32_b(Cpu& cpu, uint32_t insn);
Result t32_b_cond(Cpu& cpu, uint32_t insn);
Result t32_bl(Cpu& cpu, uint32_t insn);
Result t32_table_branch(Cpu& cpu, uint32_t insn);

// system.cpp: special registers, hints, barriers, exception-raising instructions
Result t16_cps(Cpu& cpu, uint32_t insn);
Result t16_hint(Cpu& cpu, uint32_t insn);
Result t16_bkpt(Cpu& cpu, uint32_t insn);
Result t16_svc(Cpu& cpu, uint32_t insn);
Result t16_udf(Cpu& cpu, uint32_t insn);
Result t32_hint(Cpu& cpu, uint32_t insn);
Result t32_barrier(Cpu& cpu, uint32_t insn);
Result t32_clrex(Cpu& cpu, uint32_t insn);
Result t32_mrs(Cpu& cpu, uint32_t insn);
Result t32_msr(Cpu& cpu, uint32_t insn);
Result t32_udf(Cpu& cpu, uint32_t insn);
Result t32_coprocessor(Cpu& cpu, uint32_t insn);

}  // namespace sim::isa
