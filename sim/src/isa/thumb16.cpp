// The 16-bit Thumb decode table and its lookup: every halfword below the
// 32-bit prefixes maps to its entry through a table built once at start-up.
#include "isa/decoder.h"
#include "isa/handlers.h"

#include <array>
#include <iterator>

namespace sim::isa {
namespace {

constexpr Entry kTable[] = {
    // Shift (immediate), add, subtract, move, compare.
    entry("00000 iiiii mmm ddd", "lsl_imm", t16_shift_imm),  // imm5 = 0 is MOVS Rd, Rm
    entry("00001 iiiii mmm ddd", "lsr_imm", t16_shift_imm),
    entry("00010 iiiii mmm ddd", "asr_imm", t16_shift_imm),
    entry("0001100 mmm nnn ddd", "add_reg", t16_add_sub_3),
    entry("0001101 mmm nnn ddd", "sub_reg", t16_add_sub_3),
    entry("0001110 iii nnn ddd", "add_imm3", t16_add_sub_3),
    entry("0001111 iii nnn ddd", "sub_imm3", t16_add_sub_3),
    entry("00100 ddd iiiiiiii", "mov_imm", t16_imm8),
    entry("00101 nnn iiiiiiii", "cmp_imm", t16_imm8),
    entry("00110 ddd iiiiiiii", "add_imm8", t16_imm8),
    entry("00111 ddd iiiiiiii", "sub_imm8", t16_imm8),

    // Data processing on low registers.
    entry("0100000000 mmm ddd", "and_reg", t16_alu),
    entry("0100000001 mmm ddd", "eor_reg", t16_alu),
    entry("0100000010 mmm ddd", "lsl_reg", t16_alu),
    entry("0100000011 mmm ddd", "lsr_reg", t16_alu),
    entry("0100000100 mmm ddd", "asr_reg", t16_alu),
    entry("0100000101 mmm ddd", "adc_reg", t16_alu),
    entry("0100000110 mmm ddd", "sbc_reg", t16_alu),
    entry("0100000111 mmm ddd", "ror_reg", t16_alu),
    entry("0100001000 mmm nnn", "tst_reg", t16_alu),
    entry("0100001001 nnn ddd", "rsb_imm", t16_alu),
    entry("0100001010 mmm nnn", "cmp_reg", t16_alu),
    entry("0100001011 mmm nnn", "cmn_reg", t16_alu),
    entry("0100001100 mmm ddd", "orr_reg", t16_alu),
    entry("0100001101 nnn ddd", "mul", t16_mul),
    entry("0100001110 mmm ddd", "bic_reg", t16_alu),
    entry("0100001111 mmm ddd", "mvn_reg", t16_alu),

    // Special data processing, branch and exchange.
    entry("01000100 d mmmm ddd", "add_reg_high", t16_add_high),
    entry("01000101 n mmmm nnn", "cmp_reg_high", t16_cmp_high),
    entry("01000110 d mmmm ddd", "mov_reg_high", t16_mov_high),
    entry("010001110 mmmm 000", "bx", t16_bx),
    entry("010001111 mmmm 000", "blx_reg", t16_blx),

    // Loads and stores.
    entry("01001 ttt iiiiiiii", "ldr_literal", t16_ldr_literal),
    entry("0101000 mmm nnn ttt", "str_reg", t16_load_store_reg),
    entry("0101001 mmm nnn ttt", "strh_reg", t16_load_store_reg),
    entry("0101010 mmm nnn ttt", "strb_reg", t16_load_store_reg),
    entry("0101011 mmm nnn ttt", "ldrsb_reg", t16_load_store_reg),
    entry("0101100 mmm nnn ttt", "ldr_reg", t16_load_store_reg),
    entry("0101101 mmm nnn ttt", "ldrh_reg", t16_load_store_reg),
    entry("0101110 mmm nnn ttt", "ldrb_reg", t16_load_store_reg),
    entry("0101111 mmm nnn ttt", "ldrsh_reg", t16_load_store_reg),
    entry("01100 iiiii nnn ttt", "str_imm", t16_load_store_imm),
    entry("01101 iiiii nnn ttt", "ldr_imm", t16_load_store_imm),
    entry("01110 iiiii nnn ttt", "strb_imm", t16_load_store_imm),
    entry("01111 iiiii nnn ttt", "ldrb_imm", t16_load_store_imm),
    entry("10000 iiiii nnn ttt", "strh_imm", t16_load_store_imm),
    entry("10001 iiiii nnn ttt", "ldrh_imm", t16_load_store_imm),
    entry("10010 ttt iiiiiiii", "str_sp", t16_load_store_sp),
    entry("10011 ttt iiiiiiii", "ldr_sp", t16_load_store_sp),

    // PC- and SP-relative addresses.
    entry("10100 ddd iiiiiiii", "adr", t16_adr),
    entry("10101 ddd iiiiiiii", "add_sp_imm8", t16_add_sp_imm8),

    // Miscellaneous.
    entry("101100000 iiiiiii", "add_sp_imm7", t16_adjust_sp),
    entry("101100001 iiiiiii", "sub_sp_imm7", t16_adjust_sp),
    entry("1011 o 0 i 1 iiiii nnn", "cbz_cbnz", t16_cbz),
    entry("1011001000 mmm ddd", "sxth", t16_extend),
    entry("1011001001 mmm ddd", "sxtb", t16_extend),
    entry("1011001010 mmm ddd", "uxth", t16_extend),
    entry("1011001011 mmm ddd", "uxtb", t16_extend),
    entry("1011010 m rrrrrrrr", "push", t16_push),
    entry("10110110011 m 00 i f", "cps", t16_cps),
    entry("1011101000 mmm ddd", "rev", t16_reverse),
    entry("1011101001 mmm ddd", "rev16", t16_reverse),
    entry("1011101011 mmm ddd", "revsh", t16_reverse),
    entry("1011110 p rrrrrrrr", "pop", t16_pop),
    entry("10111110 iiiiiiii", "bkpt", t16_bkpt),
    // IT with a zero mask is the hint space; unallocated hints are NOPs.
    entry("10111111 0000 0000", "nop", t16_hint),
    entry("10111111 0001 0000", "yield", t16_hint),
    entry("10111111 0010 0000", "wfe", t16_hint),
    entry("10111111 0011 0000", "wfi", t16_hint),
    entry("10111111 0100 0000", "sev", t16_hint),
    entry("10111111 hhhh 0000", "hint_unallocated", t16_hint),
    entry("10111111 cccc mmmm", "it", t16_it),

    // Load/store multiple.
    entry("11000 nnn rrrrrrrr", "stm", t16_stm),
    entry("11001 nnn rrrrrrrr", "ldm", t16_ldm),

    // Conditional branch, with UDF and SVC in its AL/NV condition slots.
    entry("11011110 iiiiiiii", "udf", t16_udf),
    entry("11011111 iiiiiiii", "svc", t16_svc),
    entry("1101 cccc iiiiiiii", "b_cond", t16_b_cond),
    entry("11100 iiiiiiiiiii", "b", t16_b),
};

// Halfwords from 0xE800 up are the first half of a 32-bit instruction.
constexpr unsigned kFirst32BitPrefix = 0xE800;
constexpr uint8_t kNoEntry = 0xFF;
static_assert(std::size(kTable) < kNoEntry);

struct Lookup {
    std::array<uint8_t, kFirst32BitPrefix> index{};
    Lookup() {
        for (unsigned hw = 0; hw < kFirst32BitPrefix; ++hw) {
            index[hw] = kNoEntry;
            for (size_t i = 0; i < std::size(kTable); ++i)
                if (kTable[i].matches(hw)) {
                    index[hw] = static_cast<uint8_t>(i);
                    break;
                }
        }
    }
};

const Lookup lookup;
std::array<uint64_t, std::size(kTable)> hits{};

}  // namespace

std::span<const Entry> thumb16_table() { return kTable; }
std::span<const uint64_t> thumb16_hits() { return hits; }

int decode16(uint16_t insn) {
    if (insn >= kFirst32BitPrefix)
        return -1;
    const uint8_t i = lookup.index[insn];
    return i == kNoEntry ? -1 : i;
}

Dispatch dispatch16(uint16_t insn) {
    const int i = decode16(insn);
    if (i < 0)
        return {};
    return {kTable[i].handler, &hits[i]};
}

}  // namespace sim::isa
