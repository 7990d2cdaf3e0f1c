// The revision table. An nRF52832 reads (FE0 & 0xFF) == 0x06 and
// (FE4 & 0x0F) == 0; bits 7:4 of FE8 give the revision (3 = the first
// engineering revision); bits 7:4 of FEC are 0 on every known part.
#include "nrf52/chip_revision.h"

#include <fmt/core.h>

#include <functional>

namespace sim {

namespace {

// Puts the first character in the top byte, so "AAB0" becomes 0x41414230. The uint8_t casts keep a
// signed char from extending its sign into the higher bytes, and the parameter type accepts only
// arrays of five chars: four letters and the terminator.
constexpr uint32_t ascii4(const char (&s)[5]) {
    return uint32_t(uint8_t(s[0])) << 24 | uint32_t(uint8_t(s[1])) << 16 | uint32_t(uint8_t(s[2])) << 8 |
           uint32_t(uint8_t(s[3]));
}

// The order of rows is the order of the help table, and kDefault counts on it.
constexpr ChipRevision kRevisions[] = {
    {"engineering-a",
     "first engineering revision (QFAA-AA): the start-up errata workarounds apply",
     {0x06, 0x00, 0x30, 0x00},
     ascii4("AAAA")},
    {"engineering-a-fec-mismatch",
     "engineering-a except FEC bits 7:4 = 1: only the fourth test fails",
     {0x06, 0x00, 0x30, 0x10},
     ascii4("AAAA")},
    {"engineering-b", "second engineering revision (QFAA-BA)", {0x06, 0x00, 0x40, 0x00}, ascii4("AAAB")},
    {"rev1", "first production revision (QFAA-B0)", {0x06, 0x00, 0x50, 0x00}, ascii4("AAB0")},
    {"rev2", "second production revision (QFAA-E0)", {0x06, 0x00, 0x60, 0x00}, ascii4("AAE0")},
};

// An index into kRevisions: a row added or removed ahead of rev2 must change it too.
constexpr std::size_t kDefault = 4;  // rev2

}  // namespace

std::span<const ChipRevision> chip_revisions() { return kRevisions; }

const ChipRevision& default_chip_revision() { return kRevisions[kDefault]; }

// The match is exact and case-sensitive; the reference points into the static table, so it never
// dangles.
std::optional<std::reference_wrapper<const ChipRevision>> find_chip_revision(std::string_view name) {
    for (const ChipRevision& r : kRevisions)
        if (name == r.name) return std::cref(r);
    return std::nullopt;
}

std::string chip_revision_table() {
    std::string out;
    // The default row is recognised by address, which works because default_chip_revision()
    // returns a reference into this same array.
    for (const ChipRevision& r : kRevisions)
        out += fmt::format("  {:<27} FE8={:#04x} FEC={:#04x} VARIANT={}{}{}{}  {}{}\n", r.name, r.identification[2],
                           r.identification[3], char(r.variant >> 24), char(r.variant >> 16), char(r.variant >> 8),
                           char(r.variant), r.description, &r == &default_chip_revision() ? " (default)" : "");
    return out;
}

}  // namespace sim
