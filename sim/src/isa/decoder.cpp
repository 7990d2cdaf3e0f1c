// Field storage by letter, what an instruction leaves for the next one's
// timing, and the decoder coverage listing.
#include "isa/decoder.h"

#include "isa/handlers.h"

namespace sim::isa {

// Plain letters overwrite their member, while split letters OR their bits in at their shift, so f
// has to start zeroed, as Entry::decode makes it. The pieces may come in either order: D = 5 and e
// = 1 give sd = 5 << 1 | 1 = 11.
void set_field(Fields& f, char letter, uint32_t value) {
    switch (letter) {
#define SIM_ISA_SET_FIELD(letter, member, width) \
    case letter: f.member = static_cast<decltype(f.member)>(value); break;
        SIM_ISA_FIELD_LETTERS(SIM_ISA_SET_FIELD)
#undef SIM_ISA_SET_FIELD
#define SIM_ISA_SET_SPLIT(letter, member, width, shift) \
    case letter: f.member = static_cast<uint8_t>(f.member | value << shift); break;
        SIM_ISA_SPLIT_LETTERS(SIM_ISA_SET_SPLIT)
#undef SIM_ISA_SET_SPLIT
    default: break;
    }
}

namespace {

// The single loads (their target, Rt) and the exclusive stores (their
// status register, Rd): the instruction after them may pipeline with them.
constexpr Handler kSingleLoads[] = {
    t16_ldr_literal, t16_load_reg, t16_load_imm, t16_load_sp,           t32_load_literal,    t32_load_imm12,
    t32_load_imm8,   t32_load_reg, t32_ldrex,    t32_load_unprivileged, t32_ldrex_byte_half,
};
constexpr Handler kStoreExclusives[] = {t32_strex, t32_strex_byte_half};

}  // namespace

uint32_t timing_state(const Entry& e, const Fields& f) {
    uint32_t results = e.handler == t16_adjust_sp ? 1u << 13 : 0;
    for (unsigned i = 0; i < e.field_count; ++i) {
        switch (e.fields[i].letter) {
        case 'd': results |= 1u << f.rd; break;
        case 'l': results |= 1u << f.rdlo; break;
        case 'h': results |= 1u << f.rdhi; break;
        default: break;
        }
    }
    results &= 0x7FFF;  // a PC result is a branch: the fetch starts again
    // A load into the PC blocks: the pipeline reloads.
    const unsigned target = one_of(e.handler, kSingleLoads) ? f.rt : one_of(e.handler, kStoreExclusives) ? f.rd : 15;
    return results | (target == 15 ? 0 : 1u << target << kLoadTargetShift);
}

void for_each_field(const Entry& e, const Fields& f,
                    const std::function<void(std::string_view name, uint32_t value)>& visit) {
    for (unsigned i = 0; i < e.field_count; ++i) {
        switch (e.fields[i].letter) {
#define SIM_ISA_VISIT_FIELD(letter, member, width) \
    case letter: visit(#member, f.member); break;
            SIM_ISA_FIELD_LETTERS(SIM_ISA_VISIT_FIELD)
#undef SIM_ISA_VISIT_FIELD
            // A split register once, at its high letter, whole.
#define SIM_ISA_VISIT_SPLIT(letter, member, width, shift) \
    case letter:                                          \
        if (width == 4) visit(#member, f.member);         \
        break;
            SIM_ISA_SPLIT_LETTERS(SIM_ISA_VISIT_SPLIT)
#undef SIM_ISA_VISIT_SPLIT
        default: break;
        }
    }
}

void for_each_entry(const std::function<void(std::string_view table, std::string_view name, uint64_t hits)>& visit) {
    const auto list = [&](std::string_view table, std::span<const Entry> entries, std::span<const uint64_t> hits) {
        for (size_t i = 0; i < entries.size(); ++i) visit(table, entries[i].name, hits[i]);
    };
    list("thumb16", thumb16_table(), thumb16_hits());
    list("thumb32", thumb32_table(), thumb32_hits());
}

}  // namespace sim::isa
