// Field storage by letter, the registers an instruction computes, and the
// decoder coverage listing.
#include "isa/decoder.h"

#include "isa/handlers.h"

namespace sim::isa {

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

uint16_t result_registers(const Entry& e, const Fields& f) {
    uint32_t results = e.handler == t16_adjust_sp ? 1u << 13 : 0;
    for (unsigned i = 0; i < e.field_count; ++i) {
        switch (e.fields[i].letter) {
        case 'd': results |= 1u << f.rd; break;
        case 'l': results |= 1u << f.rdlo; break;
        case 'h': results |= 1u << f.rdhi; break;
        default: break;
        }
    }
    return static_cast<uint16_t>(results & 0x7FFF);  // a PC result is a branch: the fetch starts again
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
