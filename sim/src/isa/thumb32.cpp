// The 32-bit Thumb-2 decode table and its lookup: candidates grouped by the
// first halfword's bits 12..4, so a lookup tries only a few patterns.
#include "isa/decoder.h"
#include "isa/handlers.h"

#include <array>
#include <iterator>

namespace sim::isa {
namespace {

// Finds the entry for a 32-bit Thumb-2 instruction, held as one word with the first halfword in
// the upper half, and decodes its fields. A full index by word would be far too large, so nine
// bits of the word select a short candidate list, which find tests in table order. The earliest
// match wins, so narrow patterns must stay above the wider ones that contain them: "tst_reg" above
// "and_reg", "ldrt" above "ldr_imm8", and the coprocessor catch-alls below the floating-point
// entries. The position found also selects the counter in hits.
constexpr Entry kTable[] = {
    // Load/store multiple (PUSH.W/POP.W are STMDB/LDM on SP with write-back).
    entry("1110100010 w 0 nnnn 0 L 0 rrrrrrrrrrrrr", "stm", t32_stm, Order::IncrementAfter),
    entry("1110100010 w 1 nnnn P L 0 rrrrrrrrrrrrr", "ldm", t32_ldm, Order::IncrementAfter),
    entry("1110100100 w 0 nnnn 0 L 0 rrrrrrrrrrrrr", "stmdb", t32_stm, Order::DecrementBefore),
    entry("1110100100 w 1 nnnn P L 0 rrrrrrrrrrrrr", "ldmdb", t32_ldm, Order::DecrementBefore),

    // Exclusives and table branches sit where LDRD/STRD would have neither
    // pre-indexing nor write-back, so they come first.
    entry("111010000100 nnnn tttt dddd iiiiiiii", "strex", t32_strex),
    entry("111010000101 nnnn tttt 1111 iiiiiiii", "ldrex", t32_ldrex),
    entry("111010001100 nnnn tttt 1111 0100 dddd", "strexb", t32_strex_byte_half, Access::Byte),
    entry("111010001100 nnnn tttt 1111 0101 dddd", "strexh", t32_strex_byte_half, Access::Half),
    entry("111010001101 nnnn 1111 0000 0000 mmmm", "tbb", t32_table_branch, Access::Byte),
    entry("111010001101 nnnn 1111 0000 0001 mmmm", "tbh", t32_table_branch, Access::Half),
    entry("111010001101 nnnn tttt 1111 0100 1111", "ldrexb", t32_ldrex_byte_half, Access::Byte),
    entry("111010001101 nnnn tttt 1111 0101 1111", "ldrexh", t32_ldrex_byte_half, Access::Half),
    entry("1110100 p u 1 w 0 nnnn tttt TTTT iiiiiiii", "strd", t32_store_dual),
    entry("1110100 p u 1 w 1 nnnn tttt TTTT iiiiiiii", "ldrd", t32_load_dual),

    // Data processing (shifted register); the compare forms write
    // no register (Rd = 1111), the move forms read none (Rn = 1111).
    entry("1110101 0000 1 nnnn 0 iii d=1111 ii bb mmmm", "tst_reg", t32_dp_shifted_reg, Alu::Tst),
    entry("1110101 0000 s nnnn 0 iii dddd ii bb mmmm", "and_reg", t32_dp_shifted_reg, Alu::And),
    entry("1110101 0001 s nnnn 0 iii dddd ii bb mmmm", "bic_reg", t32_dp_shifted_reg, Alu::Bic),
    entry("1110101 0010 s n=1111 0 iii dddd ii bb mmmm", "mov_reg", t32_dp_shifted_reg, Alu::Mov),
    entry("1110101 0010 s nnnn 0 iii dddd ii bb mmmm", "orr_reg", t32_dp_shifted_reg, Alu::Orr),
    entry("1110101 0011 s n=1111 0 iii dddd ii bb mmmm", "mvn_reg", t32_dp_shifted_reg, Alu::Mvn),
    entry("1110101 0011 s nnnn 0 iii dddd ii bb mmmm", "orn_reg", t32_dp_shifted_reg, Alu::Orn),
    entry("1110101 0100 1 nnnn 0 iii d=1111 ii bb mmmm", "teq_reg", t32_dp_shifted_reg, Alu::Teq),
    entry("1110101 0100 s nnnn 0 iii dddd ii bb mmmm", "eor_reg", t32_dp_shifted_reg, Alu::Eor),
    entry("1110101 0110 0 nnnn 0 iii dddd ii A 0 mmmm", "pkhbt_pkhtb", t32_pkh),
    entry("1110101 1000 1 nnnn 0 iii d=1111 ii bb mmmm", "cmn_reg", t32_dp_shifted_reg, Alu::Cmn),
    entry("1110101 1000 s nnnn 0 iii dddd ii bb mmmm", "add_reg", t32_dp_shifted_reg, Alu::Add),
    entry("1110101 1010 s nnnn 0 iii dddd ii bb mmmm", "adc_reg", t32_dp_shifted_reg, Alu::Adc),
    entry("1110101 1011 s nnnn 0 iii dddd ii bb mmmm", "sbc_reg", t32_dp_shifted_reg, Alu::Sbc),
    entry("1110101 1101 1 nnnn 0 iii d=1111 ii bb mmmm", "cmp_reg", t32_dp_shifted_reg, Alu::Cmp),
    entry("1110101 1101 s nnnn 0 iii dddd ii bb mmmm", "sub_reg", t32_dp_shifted_reg, Alu::Sub),
    entry("1110101 1110 s nnnn 0 iii dddd ii bb mmmm", "rsb_reg", t32_dp_shifted_reg, Alu::Rsb),

    // Floating point (coprocessors 10 and 11). Single-precision registers
    // are Vd:D etc. (D/e, G/f, H/g), doubles D:Vd (K/U, Q/V); sz = 1 (double
    // arithmetic) has no entry: UNDEFINED on this single-precision unit.
    entry("11101110 0 e 00 GGGG DDDD 1010 f 0 g 0 HHHH", "vmla", t32_fp_arith, FpArith::Mla),
    entry("11101110 0 e 00 GGGG DDDD 1010 f 1 g 0 HHHH", "vmls", t32_fp_arith, FpArith::Mls),
    entry("11101110 0 e 01 GGGG DDDD 1010 f 0 g 0 HHHH", "vnmls", t32_fp_arith, FpArith::Nmls),
    entry("11101110 0 e 01 GGGG DDDD 1010 f 1 g 0 HHHH", "vnmla", t32_fp_arith, FpArith::Nmla),
    entry("11101110 0 e 10 GGGG DDDD 1010 f 0 g 0 HHHH", "vmul", t32_fp_arith, FpArith::Mul),
    entry("11101110 0 e 10 GGGG DDDD 1010 f 1 g 0 HHHH", "vnmul", t32_fp_arith, FpArith::Nmul),
    entry("11101110 0 e 11 GGGG DDDD 1010 f 0 g 0 HHHH", "vadd", t32_fp_arith, FpArith::Add),
    entry("11101110 0 e 11 GGGG DDDD 1010 f 1 g 0 HHHH", "vsub", t32_fp_arith, FpArith::Sub),
    entry("11101110 1 e 00 GGGG DDDD 1010 f 0 g 0 HHHH", "vdiv", t32_fp_arith, FpArith::Div),
    entry("11101110 1 e 01 GGGG DDDD 1010 f 0 g 0 HHHH", "vfnms", t32_fp_arith, FpArith::Fnms),
    entry("11101110 1 e 01 GGGG DDDD 1010 f 1 g 0 HHHH", "vfnma", t32_fp_arith, FpArith::Fnma),
    entry("11101110 1 e 10 GGGG DDDD 1010 f 0 g 0 HHHH", "vfma", t32_fp_arith, FpArith::Fma),
    entry("11101110 1 e 10 GGGG DDDD 1010 f 1 g 0 HHHH", "vfms", t32_fp_arith, FpArith::Fms),
    entry("11101110 1 e 11 iiii DDDD 1010 0000 iiii", "vmov_imm", t32_fp_move_immediate),
    entry("11101110 1 e 11 0000 DDDD 1010 0 1 g 0 HHHH", "vmov_reg", t32_fp_unary, FpUnary::Mov),
    entry("11101110 1 e 11 0000 DDDD 1010 1 1 g 0 HHHH", "vabs", t32_fp_unary, FpUnary::Abs),
    entry("11101110 1 e 11 0001 DDDD 1010 0 1 g 0 HHHH", "vneg", t32_fp_unary, FpUnary::Neg),
    entry("11101110 1 e 11 0001 DDDD 1010 1 1 g 0 HHHH", "vsqrt", t32_fp_unary, FpUnary::Sqrt),
    entry("11101110 1 e 11 0010 DDDD 1010 O 1 g 0 HHHH", "vcvtb_vcvtt_from_half", t32_fp_convert_half,
          FpHalf::ToSingle),
    entry("11101110 1 e 11 0011 DDDD 1010 O 1 g 0 HHHH", "vcvtb_vcvtt_to_half", t32_fp_convert_half, FpHalf::ToHalf),
    entry("11101110 1 e 11 0100 DDDD 1010 0 1 g 0 HHHH", "vcmp", t32_fp_compare, FpCompare::Quiet),
    entry("11101110 1 e 11 0100 DDDD 1010 1 1 g 0 HHHH", "vcmpe", t32_fp_compare, FpCompare::Signalling),
    entry("11101110 1 e 11 0101 DDDD 1010 0 1 0 0 0000", "vcmp_zero", t32_fp_compare_zero, FpCompare::Quiet),
    entry("11101110 1 e 11 0101 DDDD 1010 1 1 0 0 0000", "vcmpe_zero", t32_fp_compare_zero, FpCompare::Signalling),
    entry("11101110 1 e 11 1000 DDDD 1010 0 1 g 0 HHHH", "vcvt_from_u32", t32_fp_from_integer, Signedness::Unsigned),
    entry("11101110 1 e 11 1000 DDDD 1010 1 1 g 0 HHHH", "vcvt_from_s32", t32_fp_from_integer, Signedness::Signed),
    entry("11101110 1 e 11 1010 DDDD 1010 z 1 i 0 iiii", "vcvt_from_s_fixed", t32_fp_fixed,
          fp_fixed(false, Signedness::Signed)),
    entry("11101110 1 e 11 1011 DDDD 1010 z 1 i 0 iiii", "vcvt_from_u_fixed", t32_fp_fixed,
          fp_fixed(false, Signedness::Unsigned)),
    entry("11101110 1 e 11 1100 DDDD 1010 0 1 g 0 HHHH", "vcvtr_u32", t32_fp_to_integer,
          fp_to_integer(false, Signedness::Unsigned)),
    entry("11101110 1 e 11 1100 DDDD 1010 1 1 g 0 HHHH", "vcvt_u32", t32_fp_to_integer,
          fp_to_integer(true, Signedness::Unsigned)),
    entry("11101110 1 e 11 1101 DDDD 1010 0 1 g 0 HHHH", "vcvtr_s32", t32_fp_to_integer,
          fp_to_integer(false, Signedness::Signed)),
    entry("11101110 1 e 11 1101 DDDD 1010 1 1 g 0 HHHH", "vcvt_s32", t32_fp_to_integer,
          fp_to_integer(true, Signedness::Signed)),
    entry("11101110 1 e 11 1110 DDDD 1010 z 1 i 0 iiii", "vcvt_to_s_fixed", t32_fp_fixed,
          fp_fixed(true, Signedness::Signed)),
    entry("11101110 1 e 11 1111 DDDD 1010 z 1 i 0 iiii", "vcvt_to_u_fixed", t32_fp_fixed,
          fp_fixed(true, Signedness::Unsigned)),

    // Floating point: transfers to and from the core registers, FPSCR.
    entry("11101110 000 0 GGGG tttt 1010 f 00 1 0000", "vmov_to_single", t32_fp_move_single, FpDirection::FromCore),
    entry("11101110 000 1 GGGG tttt 1010 f 00 1 0000", "vmov_from_single", t32_fp_move_single, FpDirection::ToCore),
    entry("11101110 00 O 0 UUUU tttt 1011 K 00 1 0000", "vmov_to_scalar", t32_fp_move_scalar, FpDirection::FromCore),
    entry("11101110 00 O 1 UUUU tttt 1011 K 00 1 0000", "vmov_from_scalar", t32_fp_move_scalar, FpDirection::ToCore),
    entry("11101100010 0 TTTT tttt 1010 00 g 1 HHHH", "vmov_to_two_singles", t32_fp_move_two_singles,
          FpDirection::FromCore),
    entry("11101100010 1 TTTT tttt 1010 00 g 1 HHHH", "vmov_from_two_singles", t32_fp_move_two_singles,
          FpDirection::ToCore),
    entry("11101100010 0 TTTT tttt 1011 00 Q 1 VVVV", "vmov_to_double", t32_fp_move_double, FpDirection::FromCore),
    entry("11101100010 1 TTTT tttt 1011 00 Q 1 VVVV", "vmov_from_double", t32_fp_move_double, FpDirection::ToCore),
    entry("11101110 1110 0001 tttt 1010 0001 0000", "vmsr", t32_vmsr),
    entry("11101110 1111 0001 tttt 1010 0001 0000", "vmrs", t32_vmrs),

    // Floating point: loads and stores (VPUSH/VPOP are VSTMDB/VLDMIA on SP
    // with write-back).
    entry("11101101 u e 00 nnnn DDDD 1010 iiiiiiii", "vstr", t32_fp_store, FpWidth::Single),
    entry("11101101 u K 00 nnnn UUUU 1011 iiiiiiii", "vstr_64", t32_fp_store, FpWidth::Double),
    entry("11101101 u e 01 nnnn DDDD 1010 iiiiiiii", "vldr", t32_fp_load, FpWidth::Single),
    entry("11101101 u K 01 nnnn UUUU 1011 iiiiiiii", "vldr_64", t32_fp_load, FpWidth::Double),
    entry("1110110 01 e w 0 nnnn DDDD 1010 iiiiiiii", "vstmia", t32_fp_store_multiple,
          fp_multiple(Order::IncrementAfter, FpWidth::Single)),
    entry("1110110 01 K w 0 nnnn UUUU 1011 iiiiiiii", "vstmia_64", t32_fp_store_multiple,
          fp_multiple(Order::IncrementAfter, FpWidth::Double)),
    entry("1110110 10 e 1 0 nnnn DDDD 1010 iiiiiiii", "vstmdb", t32_fp_store_multiple,
          fp_multiple(Order::DecrementBefore, FpWidth::Single)),
    entry("1110110 10 K 1 0 nnnn UUUU 1011 iiiiiiii", "vstmdb_64", t32_fp_store_multiple,
          fp_multiple(Order::DecrementBefore, FpWidth::Double)),
    entry("1110110 01 e w 1 nnnn DDDD 1010 iiiiiiii", "vldmia", t32_fp_load_multiple,
          fp_multiple(Order::IncrementAfter, FpWidth::Single)),
    entry("1110110 01 K w 1 nnnn UUUU 1011 iiiiiiii", "vldmia_64", t32_fp_load_multiple,
          fp_multiple(Order::IncrementAfter, FpWidth::Double)),
    entry("1110110 10 e 1 1 nnnn DDDD 1010 iiiiiiii", "vldmdb", t32_fp_load_multiple,
          fp_multiple(Order::DecrementBefore, FpWidth::Single)),
    entry("1110110 10 K 1 1 nnnn UUUU 1011 iiiiiiii", "vldmdb_64", t32_fp_load_multiple,
          fp_multiple(Order::DecrementBefore, FpWidth::Double)),

    // Coprocessor space. The decode table leaves op1 = 11xxxx unallocated:
    // UNDEFINED, not NOCP. The rest of coprocessors 10 and 11 is
    // unallocated floating point (NOCP while CPACR denies the FPU, else
    // UNDEFINED); other coprocessors are absent (NOCP).
    entry("111 x 11 11 xxxxxxxx xxxxxxxxxxxxxxxx", "coprocessor_unallocated", undefined),
    entry("111 x 11 xxxxxxxxxx xxxx 101x xxxxxxxx", "fp_unallocated", t32_fp_unallocated),
    entry("111 x 11 xxxxxxxxxx xxxxxxxxxxxxxxxx", "coprocessor", t32_coprocessor),

    // Data processing (modified immediate); the compare forms write
    // no register (Rd = 1111), the move forms read none (Rn = 1111).
    entry("11110 i 0 0000 1 nnnn 0 iii d=1111 iiiiiiii", "tst_imm", t32_dp_modified_imm, Alu::Tst),
    entry("11110 i 0 0000 s nnnn 0 iii dddd iiiiiiii", "and_imm", t32_dp_modified_imm, Alu::And),
    entry("11110 i 0 0001 s nnnn 0 iii dddd iiiiiiii", "bic_imm", t32_dp_modified_imm, Alu::Bic),
    entry("11110 i 0 0010 s n=1111 0 iii dddd iiiiiiii", "mov_imm", t32_dp_modified_imm, Alu::Mov),
    entry("11110 i 0 0010 s nnnn 0 iii dddd iiiiiiii", "orr_imm", t32_dp_modified_imm, Alu::Orr),
    entry("11110 i 0 0011 s n=1111 0 iii dddd iiiiiiii", "mvn_imm", t32_dp_modified_imm, Alu::Mvn),
    entry("11110 i 0 0011 s nnnn 0 iii dddd iiiiiiii", "orn_imm", t32_dp_modified_imm, Alu::Orn),
    entry("11110 i 0 0100 1 nnnn 0 iii d=1111 iiiiiiii", "teq_imm", t32_dp_modified_imm, Alu::Teq),
    entry("11110 i 0 0100 s nnnn 0 iii dddd iiiiiiii", "eor_imm", t32_dp_modified_imm, Alu::Eor),
    entry("11110 i 0 1000 1 nnnn 0 iii d=1111 iiiiiiii", "cmn_imm", t32_dp_modified_imm, Alu::Cmn),
    entry("11110 i 0 1000 s nnnn 0 iii dddd iiiiiiii", "add_imm", t32_dp_modified_imm, Alu::Add),
    entry("11110 i 0 1010 s nnnn 0 iii dddd iiiiiiii", "adc_imm", t32_dp_modified_imm, Alu::Adc),
    entry("11110 i 0 1011 s nnnn 0 iii dddd iiiiiiii", "sbc_imm", t32_dp_modified_imm, Alu::Sbc),
    entry("11110 i 0 1101 1 nnnn 0 iii d=1111 iiiiiiii", "cmp_imm", t32_dp_modified_imm, Alu::Cmp),
    entry("11110 i 0 1101 s nnnn 0 iii dddd iiiiiiii", "sub_imm", t32_dp_modified_imm, Alu::Sub),
    entry("11110 i 0 1110 s nnnn 0 iii dddd iiiiiiii", "rsb_imm", t32_dp_modified_imm, Alu::Rsb),

    // Data processing (plain binary immediate).
    entry("11110 i 1 00000 n=1111 0 iii dddd iiiiiiii", "adr_add", t32_add_sub_wide, Alu::Add),
    entry("11110 i 1 00000 nnnn 0 iii dddd iiiiiiii", "addw", t32_add_sub_wide, Alu::Add),
    entry("11110 i 1 00100 vvvv 0 iii dddd iiiiiiii", "movw", t32_movw),
    entry("11110 i 1 01010 n=1111 0 iii dddd iiiiiiii", "adr_sub", t32_add_sub_wide, Alu::Sub),
    entry("11110 i 1 01010 nnnn 0 iii dddd iiiiiiii", "subw", t32_add_sub_wide, Alu::Sub),
    entry("11110 i 1 01100 vvvv 0 iii dddd iiiiiiii", "movt", t32_movt),
    entry("11110 0 1 10010 nnnn 0 000 dddd 00 00 qqqq", "ssat16", t32_saturate16, Signedness::Signed),
    entry("11110 0 1 100 A 0 nnnn 0 iii dddd ii 0 qqqqq", "ssat", t32_saturate, Signedness::Signed),
    entry("11110 0 1 10100 nnnn 0 iii dddd ii 0 WWWWW", "sbfx", t32_bitfield_extract, Signedness::Signed),
    entry("11110 0 1 10110 n=1111 0 iii dddd ii 0 EEEEE", "bfc", t32_bitfield_insert),
    entry("11110 0 1 10110 nnnn 0 iii dddd ii 0 EEEEE", "bfi", t32_bitfield_insert),
    entry("11110 0 1 11010 nnnn 0 000 dddd 00 00 qqqq", "usat16", t32_saturate16, Signedness::Unsigned),
    entry("11110 0 1 110 A 0 nnnn 0 iii dddd ii 0 qqqqq", "usat", t32_saturate, Signedness::Unsigned),
    entry("11110 0 1 11100 nnnn 0 iii dddd ii 0 WWWWW", "ubfx", t32_bitfield_extract, Signedness::Unsigned),

    // Branches and miscellaneous control. The special forms take the
    // condition values 111x of the conditional branch.
    entry("111100111000 nnnn 10 0 0 kk 00 yyyyyyyy", "msr", t32_msr),
    entry("111100111010 1111 10 0 0 0 000 00000000", "nop_w", hint, Hint::Nop),
    entry("111100111010 1111 10 0 0 0 000 00000001", "yield_w", hint, Hint::Yield),
    entry("111100111010 1111 10 0 0 0 000 00000010", "wfe_w", hint, Hint::Wfe),
    entry("111100111010 1111 10 0 0 0 000 00000011", "wfi_w", hint, Hint::Wfi),
    entry("111100111010 1111 10 0 0 0 000 00000100", "sev_w", hint, Hint::Sev),
    entry("111100111010 1111 10 0 0 0 000 xxxxxxxx", "hint_unallocated_w", hint, Hint::Nop),  // DBG too
    entry("111100111011 1111 10 0 0 1111 0010 xxxx", "clrex", t32_clrex),
    entry("111100111011 1111 10 0 0 1111 0100 xxxx", "dsb", t32_barrier, Barrier::Dsb),
    entry("111100111011 1111 10 0 0 1111 0101 xxxx", "dmb", t32_barrier, Barrier::Dmb),
    entry("111100111011 1111 10 0 0 1111 0110 xxxx", "isb", t32_barrier, Barrier::Isb),
    entry("111100111110 1111 10 0 0 dddd yyyyyyyy", "mrs", t32_mrs),
    entry("111101111111 iiii 1010 iiiiiiiiiiii", "udf_w", undefined),
    entry("11110 S cccc iiiiii 10 j 0 J iiiiiiiiiii", "b_cond_w", t32_b_cond),
    entry("11110 S iiiiiiiiii 10 j 1 J iiiiiiiiiii", "b_w", t32_b),
    entry("11110 S iiiiiiiiii 11 j 1 J iiiiiiiiiii", "bl", t32_bl),

    // Loads. Byte and halfword loads into the PC are the memory hints (PLD,
    // PLI, unallocated hints: NOPs).
    entry("1111100 x x 0 x 1 1111 1111 xxxxxxxxxxxx", "memory_hint_literal", t32_memory_hint),
    entry("1111100 x 1 0 x 1 xxxx 1111 xxxxxxxxxxxx", "memory_hint_imm12", t32_memory_hint),
    entry("1111100 x 0 0 x 1 xxxx 1111 000000 xxxxxx", "memory_hint_reg", t32_memory_hint),
    entry("1111100 x 0 0 x 1 xxxx 1111 1100 xxxxxxxx", "memory_hint_imm8", t32_memory_hint),
    entry("1111100 x x 0 x 1 xxxx 1111 xxxxxxxxxxxx", "memory_hint_other", undefined),  // write-back, T forms
    entry("1111100 0 u 00 1 n=1111 tttt iiiiiiiiiiii", "ldrb_literal", t32_load_literal, Access::Byte),
    entry("1111100 1 u 00 1 n=1111 tttt iiiiiiiiiiii", "ldrsb_literal", t32_load_literal, Access::SignedByte),
    entry("1111100 0 u 01 1 n=1111 tttt iiiiiiiiiiii", "ldrh_literal", t32_load_literal, Access::Half),
    entry("1111100 1 u 01 1 n=1111 tttt iiiiiiiiiiii", "ldrsh_literal", t32_load_literal, Access::SignedHalf),
    entry("1111100 0 u 10 1 n=1111 tttt iiiiiiiiiiii", "ldr_literal", t32_load_literal, Access::Word),
    entry("1111100 0 1 00 1 nnnn tttt iiiiiiiiiiii", "ldrb_imm12", t32_load_imm12, Access::Byte),
    entry("1111100 1 1 00 1 nnnn tttt iiiiiiiiiiii", "ldrsb_imm12", t32_load_imm12, Access::SignedByte),
    entry("1111100 0 1 01 1 nnnn tttt iiiiiiiiiiii", "ldrh_imm12", t32_load_imm12, Access::Half),
    entry("1111100 1 1 01 1 nnnn tttt iiiiiiiiiiii", "ldrsh_imm12", t32_load_imm12, Access::SignedHalf),
    entry("1111100 0 1 10 1 nnnn tttt iiiiiiiiiiii", "ldr_imm12", t32_load_imm12, Access::Word),
    entry("1111100 0 0 00 1 nnnn tttt 1110 iiiiiiii", "ldrbt", t32_load_unprivileged, Access::Byte),
    entry("1111100 1 0 00 1 nnnn tttt 1110 iiiiiiii", "ldrsbt", t32_load_unprivileged, Access::SignedByte),
    entry("1111100 0 0 01 1 nnnn tttt 1110 iiiiiiii", "ldrht", t32_load_unprivileged, Access::Half),
    entry("1111100 1 0 01 1 nnnn tttt 1110 iiiiiiii", "ldrsht", t32_load_unprivileged, Access::SignedHalf),
    entry("1111100 0 0 10 1 nnnn tttt 1110 iiiiiiii", "ldrt", t32_load_unprivileged, Access::Word),
    entry("1111100 0 0 00 1 nnnn tttt 1 puw iiiiiiii", "ldrb_imm8", t32_load_imm8, Access::Byte),
    entry("1111100 1 0 00 1 nnnn tttt 1 puw iiiiiiii", "ldrsb_imm8", t32_load_imm8, Access::SignedByte),
    entry("1111100 0 0 01 1 nnnn tttt 1 puw iiiiiiii", "ldrh_imm8", t32_load_imm8, Access::Half),
    entry("1111100 1 0 01 1 nnnn tttt 1 puw iiiiiiii", "ldrsh_imm8", t32_load_imm8, Access::SignedHalf),
    entry("1111100 0 0 10 1 nnnn tttt 1 puw iiiiiiii", "ldr_imm8", t32_load_imm8, Access::Word),
    entry("1111100 0 0 00 1 nnnn tttt 000000 ii mmmm", "ldrb_reg", t32_load_reg, Access::Byte),
    entry("1111100 1 0 00 1 nnnn tttt 000000 ii mmmm", "ldrsb_reg", t32_load_reg, Access::SignedByte),
    entry("1111100 0 0 01 1 nnnn tttt 000000 ii mmmm", "ldrh_reg", t32_load_reg, Access::Half),
    entry("1111100 1 0 01 1 nnnn tttt 000000 ii mmmm", "ldrsh_reg", t32_load_reg, Access::SignedHalf),
    entry("1111100 0 0 10 1 nnnn tttt 000000 ii mmmm", "ldr_reg", t32_load_reg, Access::Word),

    // Stores.
    entry("11111000 1 00 0 nnnn tttt iiiiiiiiiiii", "strb_imm12", t32_store_imm12, Access::Byte),
    entry("11111000 1 01 0 nnnn tttt iiiiiiiiiiii", "strh_imm12", t32_store_imm12, Access::Half),
    entry("11111000 1 10 0 nnnn tttt iiiiiiiiiiii", "str_imm12", t32_store_imm12, Access::Word),
    entry("11111000 0 00 0 nnnn tttt 1110 iiiiiiii", "strbt", t32_store_unprivileged, Access::Byte),
    entry("11111000 0 01 0 nnnn tttt 1110 iiiiiiii", "strht", t32_store_unprivileged, Access::Half),
    entry("11111000 0 10 0 nnnn tttt 1110 iiiiiiii", "strt", t32_store_unprivileged, Access::Word),
    entry("11111000 0 00 0 nnnn tttt 1 puw iiiiiiii", "strb_imm8", t32_store_imm8, Access::Byte),
    entry("11111000 0 01 0 nnnn tttt 1 puw iiiiiiii", "strh_imm8", t32_store_imm8, Access::Half),
    entry("11111000 0 10 0 nnnn tttt 1 puw iiiiiiii", "str_imm8", t32_store_imm8, Access::Word),
    entry("11111000 0 00 0 nnnn tttt 000000 ii mmmm", "strb_reg", t32_store_reg, Access::Byte),
    entry("11111000 0 01 0 nnnn tttt 000000 ii mmmm", "strh_reg", t32_store_reg, Access::Half),
    entry("11111000 0 10 0 nnnn tttt 000000 ii mmmm", "str_reg", t32_store_reg, Access::Word),

    // Data processing (register): shifts by register, extends, parallel
    // arithmetic, and the miscellaneous group.
    entry("11111010 0 bb s nnnn 1111 dddd 0000 mmmm", "shift_reg", t32_shift_reg),
    entry("111110100000 n=1111 1111 dddd 10 oo mmmm", "sxth_w", t32_extend, Extend::Sxth),
    entry("111110100000 nnnn 1111 dddd 10 oo mmmm", "sxtah", t32_extend, Extend::Sxth),
    entry("111110100001 n=1111 1111 dddd 10 oo mmmm", "uxth_w", t32_extend, Extend::Uxth),
    entry("111110100001 nnnn 1111 dddd 10 oo mmmm", "uxtah", t32_extend, Extend::Uxth),
    entry("111110100010 n=1111 1111 dddd 10 oo mmmm", "sxtb16", t32_extend, Extend::Sxtb16),
    entry("111110100010 nnnn 1111 dddd 10 oo mmmm", "sxtab16", t32_extend, Extend::Sxtb16),
    entry("111110100011 n=1111 1111 dddd 10 oo mmmm", "uxtb16", t32_extend, Extend::Uxtb16),
    entry("111110100011 nnnn 1111 dddd 10 oo mmmm", "uxtab16", t32_extend, Extend::Uxtb16),
    entry("111110100100 n=1111 1111 dddd 10 oo mmmm", "sxtb_w", t32_extend, Extend::Sxtb),
    entry("111110100100 nnnn 1111 dddd 10 oo mmmm", "sxtab", t32_extend, Extend::Sxtb),
    entry("111110100101 n=1111 1111 dddd 10 oo mmmm", "uxtb_w", t32_extend, Extend::Uxtb),
    entry("111110100101 nnnn 1111 dddd 10 oo mmmm", "uxtab", t32_extend, Extend::Uxtb),
    entry("11111010 1 001 nnnn 1111 dddd 0 000 mmmm", "sadd16", t32_parallel,
          parallel(Lanes::Add16, LaneResult::Modular, Signedness::Signed)),
    entry("11111010 1 010 nnnn 1111 dddd 0 000 mmmm", "sasx", t32_parallel,
          parallel(Lanes::Asx, LaneResult::Modular, Signedness::Signed)),
    entry("11111010 1 110 nnnn 1111 dddd 0 000 mmmm", "ssax", t32_parallel,
          parallel(Lanes::Sax, LaneResult::Modular, Signedness::Signed)),
    entry("11111010 1 101 nnnn 1111 dddd 0 000 mmmm", "ssub16", t32_parallel,
          parallel(Lanes::Sub16, LaneResult::Modular, Signedness::Signed)),
    entry("11111010 1 000 nnnn 1111 dddd 0 000 mmmm", "sadd8", t32_parallel,
          parallel(Lanes::Add8, LaneResult::Modular, Signedness::Signed)),
    entry("11111010 1 100 nnnn 1111 dddd 0 000 mmmm", "ssub8", t32_parallel,
          parallel(Lanes::Sub8, LaneResult::Modular, Signedness::Signed)),
    entry("11111010 1 001 nnnn 1111 dddd 0 001 mmmm", "qadd16", t32_parallel,
          parallel(Lanes::Add16, LaneResult::Saturating, Signedness::Signed)),
    entry("11111010 1 010 nnnn 1111 dddd 0 001 mmmm", "qasx", t32_parallel,
          parallel(Lanes::Asx, LaneResult::Saturating, Signedness::Signed)),
    entry("11111010 1 110 nnnn 1111 dddd 0 001 mmmm", "qsax", t32_parallel,
          parallel(Lanes::Sax, LaneResult::Saturating, Signedness::Signed)),
    entry("11111010 1 101 nnnn 1111 dddd 0 001 mmmm", "qsub16", t32_parallel,
          parallel(Lanes::Sub16, LaneResult::Saturating, Signedness::Signed)),
    entry("11111010 1 000 nnnn 1111 dddd 0 001 mmmm", "qadd8", t32_parallel,
          parallel(Lanes::Add8, LaneResult::Saturating, Signedness::Signed)),
    entry("11111010 1 100 nnnn 1111 dddd 0 001 mmmm", "qsub8", t32_parallel,
          parallel(Lanes::Sub8, LaneResult::Saturating, Signedness::Signed)),
    entry("11111010 1 001 nnnn 1111 dddd 0 010 mmmm", "shadd16", t32_parallel,
          parallel(Lanes::Add16, LaneResult::Halving, Signedness::Signed)),
    entry("11111010 1 010 nnnn 1111 dddd 0 010 mmmm", "shasx", t32_parallel,
          parallel(Lanes::Asx, LaneResult::Halving, Signedness::Signed)),
    entry("11111010 1 110 nnnn 1111 dddd 0 010 mmmm", "shsax", t32_parallel,
          parallel(Lanes::Sax, LaneResult::Halving, Signedness::Signed)),
    entry("11111010 1 101 nnnn 1111 dddd 0 010 mmmm", "shsub16", t32_parallel,
          parallel(Lanes::Sub16, LaneResult::Halving, Signedness::Signed)),
    entry("11111010 1 000 nnnn 1111 dddd 0 010 mmmm", "shadd8", t32_parallel,
          parallel(Lanes::Add8, LaneResult::Halving, Signedness::Signed)),
    entry("11111010 1 100 nnnn 1111 dddd 0 010 mmmm", "shsub8", t32_parallel,
          parallel(Lanes::Sub8, LaneResult::Halving, Signedness::Signed)),
    entry("11111010 1 001 nnnn 1111 dddd 0 100 mmmm", "uadd16", t32_parallel,
          parallel(Lanes::Add16, LaneResult::Modular, Signedness::Unsigned)),
    entry("11111010 1 010 nnnn 1111 dddd 0 100 mmmm", "uasx", t32_parallel,
          parallel(Lanes::Asx, LaneResult::Modular, Signedness::Unsigned)),
    entry("11111010 1 110 nnnn 1111 dddd 0 100 mmmm", "usax", t32_parallel,
          parallel(Lanes::Sax, LaneResult::Modular, Signedness::Unsigned)),
    entry("11111010 1 101 nnnn 1111 dddd 0 100 mmmm", "usub16", t32_parallel,
          parallel(Lanes::Sub16, LaneResult::Modular, Signedness::Unsigned)),
    entry("11111010 1 000 nnnn 1111 dddd 0 100 mmmm", "uadd8", t32_parallel,
          parallel(Lanes::Add8, LaneResult::Modular, Signedness::Unsigned)),
    entry("11111010 1 100 nnnn 1111 dddd 0 100 mmmm", "usub8", t32_parallel,
          parallel(Lanes::Sub8, LaneResult::Modular, Signedness::Unsigned)),
    entry("11111010 1 001 nnnn 1111 dddd 0 101 mmmm", "uqadd16", t32_parallel,
          parallel(Lanes::Add16, LaneResult::Saturating, Signedness::Unsigned)),
    entry("11111010 1 010 nnnn 1111 dddd 0 101 mmmm", "uqasx", t32_parallel,
          parallel(Lanes::Asx, LaneResult::Saturating, Signedness::Unsigned)),
    entry("11111010 1 110 nnnn 1111 dddd 0 101 mmmm", "uqsax", t32_parallel,
          parallel(Lanes::Sax, LaneResult::Saturating, Signedness::Unsigned)),
    entry("11111010 1 101 nnnn 1111 dddd 0 101 mmmm", "uqsub16", t32_parallel,
          parallel(Lanes::Sub16, LaneResult::Saturating, Signedness::Unsigned)),
    entry("11111010 1 000 nnnn 1111 dddd 0 101 mmmm", "uqadd8", t32_parallel,
          parallel(Lanes::Add8, LaneResult::Saturating, Signedness::Unsigned)),
    entry("11111010 1 100 nnnn 1111 dddd 0 101 mmmm", "uqsub8", t32_parallel,
          parallel(Lanes::Sub8, LaneResult::Saturating, Signedness::Unsigned)),
    entry("11111010 1 001 nnnn 1111 dddd 0 110 mmmm", "uhadd16", t32_parallel,
          parallel(Lanes::Add16, LaneResult::Halving, Signedness::Unsigned)),
    entry("11111010 1 010 nnnn 1111 dddd 0 110 mmmm", "uhasx", t32_parallel,
          parallel(Lanes::Asx, LaneResult::Halving, Signedness::Unsigned)),
    entry("11111010 1 110 nnnn 1111 dddd 0 110 mmmm", "uhsax", t32_parallel,
          parallel(Lanes::Sax, LaneResult::Halving, Signedness::Unsigned)),
    entry("11111010 1 101 nnnn 1111 dddd 0 110 mmmm", "uhsub16", t32_parallel,
          parallel(Lanes::Sub16, LaneResult::Halving, Signedness::Unsigned)),
    entry("11111010 1 000 nnnn 1111 dddd 0 110 mmmm", "uhadd8", t32_parallel,
          parallel(Lanes::Add8, LaneResult::Halving, Signedness::Unsigned)),
    entry("11111010 1 100 nnnn 1111 dddd 0 110 mmmm", "uhsub8", t32_parallel,
          parallel(Lanes::Sub8, LaneResult::Halving, Signedness::Unsigned)),
    entry("111110101000 nnnn 1111 dddd 1000 mmmm", "qadd", t32_saturating_add_sub, SaturatingArithmetic::Qadd),
    entry("111110101000 nnnn 1111 dddd 1001 mmmm", "qdadd", t32_saturating_add_sub, SaturatingArithmetic::Qdadd),
    entry("111110101000 nnnn 1111 dddd 1010 mmmm", "qsub", t32_saturating_add_sub, SaturatingArithmetic::Qsub),
    entry("111110101000 nnnn 1111 dddd 1011 mmmm", "qdsub", t32_saturating_add_sub, SaturatingArithmetic::Qdsub),
    entry("111110101001 nnnn 1111 dddd 1000 mmmm", "rev_w", t32_reverse, Reverse::Rev),
    entry("111110101001 nnnn 1111 dddd 1001 mmmm", "rev16_w", t32_reverse, Reverse::Rev16),
    entry("111110101001 nnnn 1111 dddd 1010 mmmm", "rbit", t32_reverse, Reverse::Rbit),
    entry("111110101001 nnnn 1111 dddd 1011 mmmm", "revsh_w", t32_reverse, Reverse::Revsh),
    entry("111110101010 nnnn 1111 dddd 1000 mmmm", "sel", t32_select),
    entry("111110101011 nnnn 1111 dddd 1000 mmmm", "clz", t32_count_leading_zeros),

    // Multiply, multiply-accumulate and absolute difference; Ra = 1111 is
    // the form without accumulate.
    entry("111110110000 nnnn a=1111 dddd 0000 mmmm", "mul_w", t32_multiply, Accumulate::Add),
    entry("111110110000 nnnn aaaa dddd 0000 mmmm", "mla", t32_multiply, Accumulate::Add),
    entry("111110110000 nnnn aaaa dddd 0001 mmmm", "mls", t32_multiply, Accumulate::Subtract),
    entry("111110110001 nnnn a=1111 dddd 00 NM mmmm", "smulxy", t32_multiply_halves),
    entry("111110110001 nnnn aaaa dddd 00 NM mmmm", "smlaxy", t32_multiply_halves),
    entry("111110110010 nnnn a=1111 dddd 000 M mmmm", "smuad", t32_dual_multiply, Accumulate::Add),
    entry("111110110010 nnnn aaaa dddd 000 M mmmm", "smlad", t32_dual_multiply, Accumulate::Add),
    entry("111110110011 nnnn a=1111 dddd 000 M mmmm", "smulwy", t32_multiply_word_half),
    entry("111110110011 nnnn aaaa dddd 000 M mmmm", "smlawy", t32_multiply_word_half),
    entry("111110110100 nnnn a=1111 dddd 000 M mmmm", "smusd", t32_dual_multiply, Accumulate::Subtract),
    entry("111110110100 nnnn aaaa dddd 000 M mmmm", "smlsd", t32_dual_multiply, Accumulate::Subtract),
    entry("111110110101 nnnn a=1111 dddd 000 R mmmm", "smmul", t32_most_significant_multiply, Accumulate::Add),
    entry("111110110101 nnnn aaaa dddd 000 R mmmm", "smmla", t32_most_significant_multiply, Accumulate::Add),
    entry("111110110110 nnnn aaaa dddd 000 R mmmm", "smmls", t32_most_significant_multiply, Accumulate::Subtract),
    entry("111110110111 nnnn a=1111 dddd 0000 mmmm", "usad8", t32_sum_absolute_differences),
    entry("111110110111 nnnn aaaa dddd 0000 mmmm", "usada8", t32_sum_absolute_differences),

    // Long multiply, long multiply-accumulate, divide.
    entry("111110111000 nnnn llll hhhh 0000 mmmm", "smull", t32_long_multiply, LongMultiply::Smull),
    entry("111110111001 nnnn 1111 dddd 1111 mmmm", "sdiv", t32_divide, Signedness::Signed),
    entry("111110111010 nnnn llll hhhh 0000 mmmm", "umull", t32_long_multiply, LongMultiply::Umull),
    entry("111110111011 nnnn 1111 dddd 1111 mmmm", "udiv", t32_divide, Signedness::Unsigned),
    entry("111110111100 nnnn llll hhhh 0000 mmmm", "smlal", t32_long_multiply, LongMultiply::Smlal),
    entry("111110111100 nnnn llll hhhh 10 NM mmmm", "smlalxy", t32_long_multiply_halves),
    entry("111110111100 nnnn llll hhhh 110 M mmmm", "smlald", t32_long_dual_multiply, Accumulate::Add),
    entry("111110111101 nnnn llll hhhh 110 M mmmm", "smlsld", t32_long_dual_multiply, Accumulate::Subtract),
    entry("111110111110 nnnn llll hhhh 0000 mmmm", "umlal", t32_long_multiply, LongMultiply::Umlal),
    entry("111110111110 nnnn llll hhhh 0110 mmmm", "umaal", t32_long_multiply, LongMultiply::Umaal),
};

// Table positions are narrowed to uint16_t when they are stored in a group and come back as a
// non-negative int from find. This bound keeps both conversions exact and leaves -1 free to mean
// that nothing matched.
static_assert(std::size(kTable) < 0x7FFF);

// Bits 12..4 of the first halfword: every entry fixes bits 15..13 (111)
// and most of these, so a group holds only a few candidates.
constexpr unsigned kGroups = 512;
// The group bits in their place within the whole word: bit 4 of the first halfword is bit 20 of
// the word, since that halfword occupies bits 31..16. The mask and group_of must cover the same
// nine bits; if they differed, entries would be filed under groups where find does not look for
// them.
constexpr uint32_t kGroupBits = 0x1FFu << 20;
// The shift by 20 drops the second halfword and the low four bits of the first, which often hold a
// register number. The mask then drops the leading 111, which is the same in all entries and tells
// nothing apart. For 0xF8D01004 the shift leaves 0xF8D and the mask 0x18D, so the word belongs to
// group 397.
constexpr unsigned group_of(uint32_t insn) { return (insn >> 20) & 0x1FF; }

// Calls visit(group) for each group an entry may match.
template <typename Visit>
constexpr void for_each_group(const Entry& e, Visit visit) {
    // Group bits that the pattern leaves open take all their combinations, while those it fixes
    // come from its value. "ldr_imm12" fixes all nine and is visited once, with group 0x18D.
    // "ldr_literal" leaves the u bit open and gets 0x185 and 0x18D. "b_w" fixes just the upper two
    // and gets the 128 groups from 0x100 to 0x17F. Different combinations give different groups,
    // so an entry is not filed twice in the same one.
    for_each_subset(~e.mask & kGroupBits, [&](uint32_t part) { visit(group_of((e.value & kGroupBits) | part)); });
}

// Counts pairs of entry and group, not entries, because an entry is stored again in each group it
// may match. The total has to be known as a constant before the members array can be declared,
// which is why this walk is separate from the one that fills the array.
consteval size_t count_members() {
    size_t n = 0;
    // The group number is of no interest here, just the fact of a visit: "b_w" adds 128 to the
    // total and "ldr_imm12" adds 1. The walk must be the same for_each_group that make_groups
    // uses, or the array size and the number of writes would disagree.
    for (const Entry& e : kTable) for_each_group(e, [&](unsigned) { ++n; });
    return n;
}
// The exact length of the members array. It follows from the patterns, so adding an entry or
// opening a group bit in one resizes the array without any number to edit by hand.
constexpr size_t kMembers = count_members();
// Offsets into members are kept as uint16_t, and the largest of them is the end offset of the last
// group, which equals kMembers itself. That is why 0xFFFF is still allowed here. Patterns that
// leave many group bits open use up this room fastest, at up to 512 members each.
static_assert(kMembers <= 0xFFFF);

// Each group's candidates in table order, the groups one after another;
// built at compile time.
struct Groups {
    // Group g owns the members from start[g] up to, but not including, start[g + 1]. The one extra
    // element closes the last group, so find needs no special case for g = 511. An empty group has
    // two equal offsets, and start[0] stays 0 from this initialiser.
    std::array<uint16_t, kGroups + 1> start{};
    // Positions in kTable rather than copies of entries, two bytes each. Within one group they
    // ascend, and find relies on that to give the earlier of two matching patterns priority.
    std::array<uint16_t, kMembers> members{};

    // Returns the position of the first entry that fits, or -1. Looking at one group is enough: an
    // entry that matches the word agrees with it in the group bits too, so it was filed under this
    // very group. The result is therefore the same as that of a scan of the whole table, at the
    // cost of a few comparisons.
    int find(uint32_t insn) const {
        // The mask in group_of keeps g within 0 to 511 for whatever word is passed, so start[g]
        // and start[g + 1] are both inside the array.
        const unsigned g = group_of(insn);
        // The group bits have narrowed the choice but do not settle it, so each candidate is
        // compared in full. 0xFB024103 lands in group 0x1B0 with the multiplies: "mul_w" comes
        // first and fails because its a field must be 1111, then "mla" matches with a = 4. With
        // 0xFB02F103 "mul_w" matches at once, although "mla" would fit as well.
        for (unsigned k = start[g]; k < start[g + 1]; ++k)
            if (kTable[members[k]].matches(insn)) return members[k];
        // Reached when the group is empty or when none of its candidates fits. 0xFB001020 is such
        // a word: it falls in the multiply group, but bits 7..4 are 0010 and the patterns there
        // ask for 0000 or 0001.
        return -1;
    }
};

// Sorts the entries into groups by counting: one walk measures the groups, a running sum turns the
// sizes into offsets, and a second walk drops each position into its place. Both walks must visit
// the same pairs, since the second fills exactly the room that the first one measured.
consteval Groups make_groups() {
    Groups groups;
    // Serves twice: first as the number of members in each group, later as the place where the
    // group's next member goes. It has no element for the closing offset because nothing is ever
    // placed there.
    std::array<uint16_t, kGroups> next{};
    // First walk: sizes only. The order of the entries does not matter yet, and groups that no
    // pattern reaches stay at 0.
    for (const Entry& e : kTable) for_each_group(e, [&](unsigned g) { ++next[g]; });
    // Runs upwards because each offset builds on the one before. Sizes 2, 0 and 3 at the beginning
    // would give the offsets 0, 2, 2 and 5, with the second group empty.
    for (unsigned g = 0; g < kGroups; ++g) {
        // Has to come before next[g] is overwritten, as it still needs the size held there. The
        // cast narrows an int sum, and it loses nothing because no running sum exceeds kMembers,
        // which was checked to fit 16 bits.
        groups.start[g + 1] = static_cast<uint16_t>(groups.start[g] + next[g]);
        // From here on next[g] is a write position, starting at the group's first slot. In the
        // example with sizes 2, 0 and 3 the positions begin at 0, 2 and 2; the empty group shares
        // its start with its neighbour but writes nothing.
        next[g] = groups.start[g];
    }
    // Going through the table upwards is what puts each group in table order, and with it the rule
    // that the earlier pattern wins. Any other order would let "and_reg" take words meant for
    // "tst_reg". Each write advances its group's position, so at the end next[g] equals start[g +
    // 1] for each group.
    for (size_t i = 0; i < std::size(kTable); ++i)
        for_each_group(kTable[i], [&](unsigned g) { groups.members[next[g]++] = static_cast<uint16_t>(i); });
    return groups;
}

// Evaluated by the compiler, so lookups need no set-up at run time and also work during the
// initialisation of other static objects. A write outside either array while building it would
// stop the build, since constant evaluation does not accept it.
constexpr Groups groups = make_groups();

// One counter per entry, found by the same position as the entry in kTable. It is separate from
// the array of the same name for the 16-bit table, as each lives in its own unnamed namespace.
// Moving an entry moves its counter along, so a position noted from one build may mean another
// instruction in the next.
std::array<uint64_t, std::size(kTable)> hits{};

}  // namespace

// The order seen through the span is the matching order, so where two patterns overlap the one
// with the lower index applies. The storage is static, and pointers from entry32 point into this
// same array.
std::span<const Entry> thumb32_table() { return kTable; }
// Has as many elements as thumb32_table, and the two can be walked side by side to pair names with
// counts. The caller cannot write through it, but the counts can still change underneath through
// the addresses that decode32 gives out.
std::span<const uint64_t> thumb32_hits() { return hits; }

// Takes the first halfword in bits 31..16 and the second in bits 15..0; with the halves swapped
// the lookup would use the wrong group. It does not test for a 32-bit prefix first, but all
// patterns fix the leading 111, so a word that begins otherwise gives -1.
int find32(uint32_t insn) { return groups.find(insn); }

// For callers that want the entry itself without extracted fields or a counter. Null stands for
// the -1 of the lookup, and it has to be tested because some words in the 32-bit space fit no
// pattern. A pointer that is not null stays valid for the life of the program.
const Entry* entry32(uint32_t insn) {
    const int i = groups.find(insn);
    return i < 0 ? nullptr : &kTable[i];
}

// The path of one instruction: find its position, take the entry, extract the operand fields, then
// bundle these with the handler, the counter and the flags. It executes nothing and counts
// nothing; it just prepares what the holder of the result needs for that.
Decoded decode32(uint32_t insn) {
    // One search serves for both the entry and its counter, which is why the position is kept here
    // rather than the pointer that entry32 would return.
    const int i = groups.find(insn);
    // This must come before the position is used, since -1 is no valid index. The length is given
    // even though nothing matched: the prefix alone makes the instruction four bytes long. The
    // other members keep their defaults.
    if (i < 0) return {.length = 4};
    const Entry& e = kTable[i];
    // True for "stm", "ldm", "stmdb" and "ldmdb", which share these two handlers. PUSH.W and POP.W
    // are covered as well, being forms of the same entries. The test looks at the handler, so a
    // further entry that uses either one is included without a change here.
    const bool multiple = e.handler == t32_stm || e.handler == t32_ldm;
    // Extracted once and used twice, in the result and as input to timing_state, so it has to be
    // ready before the return statement builds the result.
    const Fields f = e.decode(insn);
    // The initialisers are positional, so their order must follow the members of Decoded. The two
    // false values are the places where decode16 reports IT and BKPT, instructions for which this
    // table has no entry. 0xF8D01004 gives the handler of "ldr_imm12" with n = 0, t = 1 and i = 4,
    // a length of 4 and all three flags false.
    return {e.handler, &hits[i], f, 4, false, false, multiple, timing_state(e, f)};
}

}  // namespace sim::isa
