// The decode tables themselves: every entry is reachable, the first match
// for any filling of its don't-care bits is the entry unless an earlier,
// deliberately more specific entry claims the word, and the fast lookups
// agree with a plain scan.
#include "isa/decoder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <random>
#include <set>
#include <string>

namespace sim::isa {
namespace {

using Overlaps = std::map<std::string, std::set<std::string>>;

// general entry -> the earlier entries that may take some of its words.
const Overlaps kThumb16Overlaps = {
    {"hint_unallocated", {"nop", "yield", "wfe", "wfi", "sev"}},
    {"it", {"nop", "yield", "wfe", "wfi", "sev", "hint_unallocated"}},
    {"b_cond", {"udf", "svc"}},
};

// Shared by the byte and halfword loads below, each of which may lose words to these entries.
const std::set<std::string> kMemoryHints = {"memory_hint_literal", "memory_hint_imm12", "memory_hint_reg",
                                            "memory_hint_imm8", "memory_hint_other"};

// Lists which earlier entries may win words from a more general one. Many pairs come from a
// register field of 15 that selects another operation, such as mla with ra = 15 being mul. The map
// only permits: check_table looks names up here when another entry wins, so a new specific entry
// placed ahead of a general one needs a line here or the test fails.
Overlaps thumb32_overlaps() {
    Overlaps o = {
        {"memory_hint_imm12", {"memory_hint_literal"}},
        {"memory_hint_reg", {"memory_hint_literal"}},
        {"memory_hint_imm8", {"memory_hint_literal"}},
        {"memory_hint_other", {"memory_hint_literal", "memory_hint_imm12", "memory_hint_reg", "memory_hint_imm8"}},
        {"coprocessor", {"coprocessor_unallocated"}},
        {"strd", {"strex", "strexb", "strexh"}},
        {"ldrd", {"ldrex", "tbb", "tbh", "ldrexb", "ldrexh"}},
        {"and_reg", {"tst_reg"}},
        {"orr_reg", {"mov_reg"}},
        {"orn_reg", {"mvn_reg"}},
        {"eor_reg", {"teq_reg"}},
        {"add_reg", {"cmn_reg"}},
        {"sub_reg", {"cmp_reg"}},
        {"and_imm", {"tst_imm"}},
        {"orr_imm", {"mov_imm"}},
        {"orn_imm", {"mvn_imm"}},
        {"eor_imm", {"teq_imm"}},
        {"add_imm", {"cmn_imm"}},
        {"sub_imm", {"cmp_imm"}},
        {"addw", {"adr_add"}},
        {"subw", {"adr_sub"}},
        {"ssat", {"ssat16"}},
        {"usat", {"usat16"}},
        {"bfi", {"bfc"}},
        {"hint_unallocated_w", {"nop_w", "yield_w", "wfe_w", "wfi_w", "sev_w"}},
        {"b_cond_w",
         {"msr", "nop_w", "yield_w", "wfe_w", "wfi_w", "sev_w", "hint_unallocated_w", "clrex", "dsb", "dmb", "isb",
          "mrs", "udf_w"}},
        {"sxtah", {"sxth_w"}},
        {"uxtah", {"uxth_w"}},
        {"sxtab16", {"sxtb16"}},
        {"uxtab16", {"uxtb16"}},
        {"sxtab", {"sxtb_w"}},
        {"uxtab", {"uxtb_w"}},
        {"mla", {"mul_w"}},
        {"smlaxy", {"smulxy"}},
        {"smlad", {"smuad"}},
        {"smlawy", {"smulwy"}},
        {"smlsd", {"smusd"}},
        {"smmla", {"smmul"}},
        {"usada8", {"usad8"}},
    };
    // Byte and halfword loads into the PC are memory hints; loads from the
    // PC are literal loads, whatever the addressing bits say; P/U/W = 110 of
    // the imm8 form is the unprivileged access.
    for (const char* size : {"ldrb", "ldrsb", "ldrh", "ldrsh", "ldr"}) {
        const std::string s = size;
        // A word load into the PC is a branch, not a hint, so ldr keeps those words.
        const bool hints = s != "ldr";
        for (const char* form : {"_literal", "_imm12", "t", "_imm8", "_reg"}) {
            // Indexing creates the key even when nothing is inserted, as for ldr_literal. An empty
            // set permits no overlap, the same as having no key.
            auto& earlier = o[s + form];
            if (hints) earlier.insert(kMemoryHints.begin(), kMemoryHints.end());
            if (std::string(form) != "_literal") earlier.insert(s + "_literal");
        }
        // The imm8 pattern also covers the unprivileged form, so that entry has to come first.
        o[s + "_imm8"].insert(s + "t");
    }
    // Stores have neither literal forms nor hints, which leaves the unprivileged access as their
    // only overlap.
    for (const char* size : {"strb", "strh", "str"}) o[std::string(size) + "_imm8"].insert(std::string(size) + "t");
    // The FP entries (all named v...) sit inside coprocessor space.
    for (const Entry& e : thumb32_table())
        if (e.name.starts_with("v")) {
            // Taken from the table itself, so an FP entry added later is permitted without an edit
            // here, as long as its name starts with v.
            o["fp_unallocated"].insert(std::string(e.name));
            o["coprocessor"].insert(std::string(e.name));
        }
    // Together with the next line this fixes the order where the patterns meet:
    // coprocessor_unallocated, then fp_unallocated, then coprocessor. The check accepts a winner
    // only if it stands earlier in the table.
    o["fp_unallocated"].insert("coprocessor_unallocated");
    o["coprocessor"].insert("fp_unallocated");
    return o;
}

// The reference decoder: table order is priority, and the lowest matching index wins. It returns
// -1 when nothing matches, the value find16 is also expected to give.
int first_match(std::span<const Entry> table, uint32_t insn) {
    for (size_t i = 0; i < table.size(); ++i)
        if (table[i].matches(insn)) return static_cast<int>(i);
    return -1;
}

// For each entry, fills the don't-care bits at random and compares the fast decoder with the plain
// scan. The winner must be the entry itself or an earlier one that the overlaps allow. It has to
// return void because ASSERT_GE returns from the function on failure.
void check_table(std::span<const Entry> table, const Overlaps& overlaps, int (*decode)(uint32_t)) {
    // A fixed seed keeps the sampled words the same from run to run, so a failure can be repeated.
    std::mt19937 random(12345);
    std::set<std::string> names;
    for (size_t i = 0; i < table.size(); ++i) {
        const Entry& e = table[i];
        // Overlaps are keyed by name, so two entries with one name would share their permissions.
        EXPECT_TRUE(names.insert(std::string(e.name)).second) << "duplicate name " << e.name;
        const auto it = overlaps.find(std::string(e.name));
        bool reached = false;
        for (int trial = 0; trial < 2000; ++trial) {
            // Fixed bits come from value; random bits land only where the mask is clear, so the
            // word still fits the entry's pattern.
            const uint32_t insn = e.value | (random() & ~e.mask);
            const int first = first_match(table, insn);
            // Stops before table[first] could be indexed with -1.
            ASSERT_GE(first, 0);
            EXPECT_EQ(decode(insn), first) << e.name << " " << std::hex << insn;
            if (first == static_cast<int>(i)) {
                reached = true;
                continue;
            }
            const std::string winner(table[first].name);
            // Three conditions: the winner stands earlier, this entry has an overlap list, and the
            // winner is on it. The index test comes first and the end() test guards the
            // dereference.
            EXPECT_TRUE(first < static_cast<int>(i) && it != overlaps.end() && it->second.count(winner))
                << std::hex << insn << ": " << e.name << " decodes as " << winner;
        }
        // One win in the 2000 trials is enough; none means earlier entries took every sampled
        // word.
        EXPECT_TRUE(reached) << e.name << " is never the first match";
    }
}

TEST(IsaDecoder, Thumb16EntriesDecodeAsThemselves) {
    // The lambda adapts find16 to the uint32_t parameter of check_table. It captures nothing, so
    // it converts to the plain function pointer.
    check_table(thumb16_table(), kThumb16Overlaps, [](uint32_t insn) { return find16(static_cast<uint16_t>(insn)); });
}

// The compile-time lookup, for every halfword (a sample above would miss
// a single wrong slot).
TEST(IsaDecoder, Thumb16LookupIsThePlainScanEverywhere) {
    // Halfwords from 0xE800 up, with top five bits 11101, 11110 or 11111, start a 32-bit
    // instruction and are not looked up here. The loop covers all 59392 values below that.
    for (uint32_t hw = 0; hw < 0xE800; ++hw)
        ASSERT_EQ(find16(static_cast<uint16_t>(hw)), first_match(thumb16_table(), hw)) << std::hex << hw;
    EXPECT_EQ(find16(0xE800), -1);
}

TEST(IsaDecoder, Thumb32EntriesDecodeAsThemselves) { check_table(thumb32_table(), thumb32_overlaps(), find32); }

TEST(IsaDecoder, EveryWordHasOneWidth) {
    for (const Entry& e : thumb16_table()) EXPECT_LT(e.value, 0xE800u) << e.name;
    // Filling don't-care bits can only raise the word above value, so this bound holds for every
    // filling.
    for (const Entry& e : thumb32_table()) EXPECT_GE(e.value >> 16, 0xE800u) << e.name;
}

TEST(IsaDecoder, CoverageListsEveryEntry) {
    size_t listed = 0;
    // Only the number of callbacks and the table names are checked, not which entry each call
    // reports.
    for_each_entry([&](std::string_view table, std::string_view, uint64_t) {
        EXPECT_TRUE(table == "thumb16" || table == "thumb32");
        ++listed;
    });
    EXPECT_EQ(listed, thumb16_table().size() + thumb32_table().size());
}

// Fields come out named and whole: split immediates concatenate in the
// architecture's order, fixed registers named with '=' read as their value,
// and every field the pattern names is listed.
TEST(IsaDecoder, FieldsAreNamedAndConcatenated) {
    using Values = std::map<std::string, uint32_t>;
    // The fields map must be complete, since it is compared as a whole: a missing field fails the
    // case, and so does an extra one.
    struct Case {
        uint32_t encoding;
        bool wide;
        const char* entry;
        Values fields;
    };
    // Values are raw, before scaling or expansion. For cbnz 0xbb13, i = 1 and imm5 = 00010 join to
    // 100010 = 0x22, although the branch offset is twice that. For and_imm, 1:010:01010101 gives
    // 0xa55, not the constant it expands to.
    const Case cases[] = {
        {0x4485, false, "add_reg_high", {{"rd", 13}, {"rm", 0}}},  // D:Rdn
        {0xbb13, false, "cbnz", {{"imm", 0x22}, {"rn", 3}}},       // i:imm5
        {0xb570, false, "push", {{"lr", 1}, {"list", 0x70}}},
        {0xbf0c, false, "it", {{"cond", 0}, {"mask", 0xc}}},
        {0xf4012055, true, "and_imm", {{"imm", 0xa55}, {"setflags", 0}, {"rn", 1}, {"rd", 0}}},  // i:imm3:imm8
        {0xf64a33cd, true, "movw", {{"imm_high", 0xa}, {"imm", 0xbcd}, {"rd", 3}}},
        {0xf7fff7fe, true, "bl", {{"sign", 1}, {"imm", 0x1ffffe}, {"j1", 1}, {"j2", 0}}},  // imm10:imm11
        {0xfa4ffba5, true, "sxtb_w", {{"rn", 15}, {"rd", 11}, {"rotate", 2}, {"rm", 5}}},
        {0xfb01f002, true, "mul_w", {{"rn", 1}, {"ra", 15}, {"rd", 0}, {"rm", 2}}},
        {0xe8bdc010, true, "ldm", {{"writeback", 1}, {"rn", 13}, {"pc", 1}, {"lr", 1}, {"list", 0x10}}},
        {0xf3404809, true, "sbfx", {{"rn", 0}, {"imm", 16}, {"rd", 8}, {"widthm1", 9}}},  // imm3:imm2
    };
    for (const Case& c : cases) {
        char label[16];
        std::snprintf(label, sizeof label, "%08x", c.encoding);
        // Adds the encoding to each failure message from this pass of the loop.
        SCOPED_TRACE(label);
        const Entry* e = entry_of(c.encoding, c.wide);
        // Must come before the entry is dereferenced; a failure ends the whole test, not just this
        // case.
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->name, c.entry);
        Values got;
        for_each_field(*e, e->decode(c.encoding),
                       [&](std::string_view name, uint32_t value) { got[std::string(name)] = value; });
        EXPECT_EQ(got, c.fields);
    }
}

}  // namespace
}  // namespace sim::isa
