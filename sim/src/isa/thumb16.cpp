// The 16-bit Thumb decode table and its lookup: every halfword below the
// 32-bit prefixes maps to its entry through a table built at compile time.
#include "isa/decoder.h"
#include "isa/handlers.h"

#include <array>
#include <iterator>

namespace sim::isa {
namespace {

// Turns a 16-bit Thumb halfword into its table entry, its operand fields and a counter address.
// The table's order carries meaning: a halfword that fits several patterns belongs to the
// earliest, so the hints must stay above "it", and "udf" and "svc" above "b_cond". From the table
// a byte index is made, one slot per halfword, and find16 reads a slot in place of a search.
// entry16 and decode16 both go through find16, and the position it returns also selects the
// counter in hits, so table, index and counters must keep the same numbering.
constexpr Entry kTable[] = {
    // Shift (immediate), add, subtract, move, compare.
    entry("00000 iiiii mmm ddd", "lsl_imm", t16_shift_imm, Alu::Lsl),  // imm5 = 0 is MOVS Rd, Rm
    entry("00001 iiiii mmm ddd", "lsr_imm", t16_shift_imm, Alu::Lsr),
    entry("00010 iiiii mmm ddd", "asr_imm", t16_shift_imm, Alu::Asr),
    entry("0001100 mmm nnn ddd", "add_reg", t16_add_sub_reg, Alu::Add),
    entry("0001101 mmm nnn ddd", "sub_reg", t16_add_sub_reg, Alu::Sub),
    entry("0001110 iii nnn ddd", "add_imm3", t16_add_sub_imm3, Alu::Add),
    entry("0001111 iii nnn ddd", "sub_imm3", t16_add_sub_imm3, Alu::Sub),
    entry("00100 ddd iiiiiiii", "mov_imm", t16_imm8, Alu::Mov),
    entry("00101 nnn iiiiiiii", "cmp_imm", t16_imm8, Alu::Cmp),
    entry("00110 ddd iiiiiiii", "add_imm8", t16_imm8, Alu::Add),
    entry("00111 ddd iiiiiiii", "sub_imm8", t16_imm8, Alu::Sub),

    // Data processing on low registers: Rdn is both operand and result.
    entry("0100000000 mmm ddd", "and_reg", t16_alu, Alu::And),
    entry("0100000001 mmm ddd", "eor_reg", t16_alu, Alu::Eor),
    entry("0100000010 mmm ddd", "lsl_reg", t16_alu, Alu::Lsl),
    entry("0100000011 mmm ddd", "lsr_reg", t16_alu, Alu::Lsr),
    entry("0100000100 mmm ddd", "asr_reg", t16_alu, Alu::Asr),
    entry("0100000101 mmm ddd", "adc_reg", t16_alu, Alu::Adc),
    entry("0100000110 mmm ddd", "sbc_reg", t16_alu, Alu::Sbc),
    entry("0100000111 mmm ddd", "ror_reg", t16_alu, Alu::Ror),
    entry("0100001000 mmm nnn", "tst_reg", t16_alu, Alu::Tst),
    entry("0100001001 nnn ddd", "rsb_imm", t16_alu, Alu::Rsb),  // RSBS Rd, Rm, #0
    entry("0100001010 mmm nnn", "cmp_reg", t16_alu, Alu::Cmp),
    entry("0100001011 mmm nnn", "cmn_reg", t16_alu, Alu::Cmn),
    entry("0100001100 mmm ddd", "orr_reg", t16_alu, Alu::Orr),
    entry("0100001101 nnn ddd", "mul", t16_mul),
    entry("0100001110 mmm ddd", "bic_reg", t16_alu, Alu::Bic),
    entry("0100001111 mmm ddd", "mvn_reg", t16_alu, Alu::Mvn),

    // Special data processing, branch and exchange.
    entry("01000100 d mmmm ddd", "add_reg_high", t16_add_high),
    entry("01000101 n mmmm nnn", "cmp_reg_high", t16_cmp_high),
    entry("01000110 d mmmm ddd", "mov_reg_high", t16_mov_high),
    entry("010001110 mmmm 000", "bx", t16_bx),
    entry("010001111 mmmm 000", "blx_reg", t16_blx),

    // Loads and stores.
    entry("01001 ttt iiiiiiii", "ldr_literal", t16_ldr_literal),
    entry("0101000 mmm nnn ttt", "str_reg", t16_store_reg, Access::Word),
    entry("0101001 mmm nnn ttt", "strh_reg", t16_store_reg, Access::Half),
    entry("0101010 mmm nnn ttt", "strb_reg", t16_store_reg, Access::Byte),
    entry("0101011 mmm nnn ttt", "ldrsb_reg", t16_load_reg, Access::SignedByte),
    entry("0101100 mmm nnn ttt", "ldr_reg", t16_load_reg, Access::Word),
    entry("0101101 mmm nnn ttt", "ldrh_reg", t16_load_reg, Access::Half),
    entry("0101110 mmm nnn ttt", "ldrb_reg", t16_load_reg, Access::Byte),
    entry("0101111 mmm nnn ttt", "ldrsh_reg", t16_load_reg, Access::SignedHalf),
    entry("01100 iiiii nnn ttt", "str_imm", t16_store_imm, Access::Word),
    entry("01101 iiiii nnn ttt", "ldr_imm", t16_load_imm, Access::Word),
    entry("01110 iiiii nnn ttt", "strb_imm", t16_store_imm, Access::Byte),
    entry("01111 iiiii nnn ttt", "ldrb_imm", t16_load_imm, Access::Byte),
    entry("10000 iiiii nnn ttt", "strh_imm", t16_store_imm, Access::Half),
    entry("10001 iiiii nnn ttt", "ldrh_imm", t16_load_imm, Access::Half),
    entry("10010 ttt iiiiiiii", "str_sp", t16_store_sp),
    entry("10011 ttt iiiiiiii", "ldr_sp", t16_load_sp),

    // PC- and SP-relative addresses.
    entry("10100 ddd iiiiiiii", "adr", t16_adr),
    entry("10101 ddd iiiiiiii", "add_sp_imm8", t16_add_sp_imm8),

    // Miscellaneous.
    entry("101100000 iiiiiii", "add_sp_imm7", t16_adjust_sp, Alu::Add),
    entry("101100001 iiiiiii", "sub_sp_imm7", t16_adjust_sp, Alu::Sub),
    entry("1011 0 0 i 1 iiiii nnn", "cbz", t16_cbz, CompareBranch::IfZero),
    entry("1011 1 0 i 1 iiiii nnn", "cbnz", t16_cbz, CompareBranch::IfNonZero),
    entry("1011001000 mmm ddd", "sxth", t16_extend, Extend::Sxth),
    entry("1011001001 mmm ddd", "sxtb", t16_extend, Extend::Sxtb),
    entry("1011001010 mmm ddd", "uxth", t16_extend, Extend::Uxth),
    entry("1011001011 mmm ddd", "uxtb", t16_extend, Extend::Uxtb),
    entry("1011010 L rrrrrrrr", "push", t16_push),
    entry("10110110011 0 00 I F", "cpsie", t16_cps, Cps::Enable),
    entry("10110110011 1 00 I F", "cpsid", t16_cps, Cps::Disable),
    entry("1011101000 mmm ddd", "rev", t16_reverse, Reverse::Rev),
    entry("1011101001 mmm ddd", "rev16", t16_reverse, Reverse::Rev16),
    entry("1011101011 mmm ddd", "revsh", t16_reverse, Reverse::Revsh),
    entry("1011110 P rrrrrrrr", "pop", t16_pop),
    entry("10111110 iiiiiiii", "bkpt", t16_bkpt),
    // IT with a zero mask is the hint space; unallocated hints are NOPs.
    entry("10111111 0000 0000", "nop", hint, Hint::Nop),
    entry("10111111 0001 0000", "yield", hint, Hint::Yield),
    entry("10111111 0010 0000", "wfe", hint, Hint::Wfe),
    entry("10111111 0011 0000", "wfi", hint, Hint::Wfi),
    entry("10111111 0100 0000", "sev", hint, Hint::Sev),
    entry("10111111 xxxx 0000", "hint_unallocated", hint, Hint::Nop),
    entry("10111111 cccc kkkk", "it", t16_it),

    // Load/store multiple.
    entry("11000 nnn rrrrrrrr", "stm", t16_stm),
    entry("11001 nnn rrrrrrrr", "ldm", t16_ldm),

    // Conditional branch, with UDF and SVC in its AL/NV condition slots.
    entry("11011110 iiiiiiii", "udf", undefined),
    entry("11011111 iiiiiiii", "svc", t16_svc),
    entry("1101 cccc iiiiiiii", "b_cond", t16_b_cond),
    entry("11100 iiiiiiiiiii", "b", t16_b),
};

// Every halfword below the first 32-bit prefix.
constexpr unsigned kFirst32BitPrefix = 0xE800;
// Ties the index size to the length test: 0xE800 must already count as a prefix and 0xE7FF must
// not. Otherwise find16 could read past kIndex or turn away halfwords that the index covers.
static_assert(is_32bit_prefix(kFirst32BitPrefix) && !is_32bit_prefix(kFirst32BitPrefix - 1));
constexpr uint8_t kNoEntry = 0xFF;
// The strict bound allows at most 254 entries, hence positions 0 to 253: each fits a uint8_t and
// none can be mistaken for kNoEntry.
static_assert(std::size(kTable) < kNoEntry);

// The entry of every halfword below the prefixes, built at compile time
// entry by entry from the last, each writing every halfword it matches, so
// that the first matching entry is the one left.
consteval std::array<uint8_t, kFirst32BitPrefix> make_index() {
    std::array<uint8_t, kFirst32BitPrefix> index{};
    // Zero is a real position (lsl_imm), so unmatched slots need their own mark. 0xBA80, between
    // the patterns of rev16 and revsh, keeps it.
    index.fill(kNoEntry);
    // The test decrements i before the body runs, so the unsigned counter covers size - 1 down to
    // 0 and stops without wrapping. For 0xBF00, "it" writes first, "hint_unallocated" overwrites
    // it and "nop" has the last word; 0xBF08 has a non-zero mask and stays with "it".
    for (size_t i = std::size(kTable); i-- > 0;)
        for_each_subset(~kTable[i].mask & 0xFFFF, [&](uint32_t part) {
            // The free bits of a pattern run through all their combinations on top of its fixed
            // bits. The bound keeps the write inside the array should a pattern reach into the
            // prefixes.
            if (const uint32_t hw = kTable[i].value | part; hw < kFirst32BitPrefix) index[hw] = static_cast<uint8_t>(i);
        });
    return index;
}

constexpr std::array<uint8_t, kFirst32BitPrefix> kIndex = make_index();
// One counter per entry, at the entry's own position. Nothing here increments them: decode16 hands
// out the address, and the count is left to the holder of the Decoded.
std::array<uint64_t, std::size(kTable)> hits{};

}  // namespace

// Views a table with static lifetime, so the span stays valid; element i belongs with element i of
// thumb16_hits.
std::span<const Entry> thumb16_table() { return kTable; }
// A live, read-only view: counts added later show through a span taken earlier.
std::span<const uint64_t> thumb16_hits() { return hits; }

int find16(uint16_t insn) {
    // Must precede the array access, because kIndex ends just below the first prefix.
    if (is_32bit_prefix(insn)) return -1;
    const uint8_t i = kIndex[insn];
    return i == kNoEntry ? -1 : i;
}

// Looks up without extracting fields or exposing a counter; null means a prefix or a halfword that
// no pattern fits.
const Entry* entry16(uint16_t insn) {
    const int i = find16(insn);
    return i < 0 ? nullptr : &kTable[i];
}

Decoded decode16(uint16_t insn) {
    const int i = find16(insn);
    // Without an entry every member keeps its default, so the length of 2 is not filled in here.
    if (i < 0) return {};
    const Entry& e = kTable[i];
    // Decided by handler rather than by name, so a new entry that reuses one of these four
    // handlers gets the flag too.
    const bool multiple = e.handler == t16_push || e.handler == t16_pop || e.handler == t16_stm || e.handler == t16_ldm;
    const Fields f = e.decode(insn);
    // The initialisers are positional and must follow the member order of Decoded. The IT flag
    // comes from the handler, so 0xBF00, found as "nop", does not set it. 0x2005 gives mov_imm
    // with d = 0, i = 5 and length 2.
    return {e.handler, &hits[i], f, 2, e.handler == t16_it, e.handler == t16_bkpt, multiple, timing_state(e, f)};
}

}  // namespace sim::isa
