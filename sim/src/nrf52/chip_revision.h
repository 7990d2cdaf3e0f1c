// Selectable nRF52832 silicon revisions (--chip-rev): what each one shows in
// the identification words at 0xF0000FE0-0xF0000FEC and in FICR INFO.VARIANT.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace sim {

struct ChipRevision {
    const char* name;                        // the --chip-rev value
    const char* description;                 // one line for the help table
    std::array<uint32_t, 4> identification;  // the words at FE0, FE4, FE8, FEC
    uint32_t variant;                        // FICR INFO.VARIANT, four ASCII bytes
};

// Every selectable revision, in the order the help table lists them.
std::span<const ChipRevision> chip_revisions();

// A production revision: the first-engineering-revision workarounds do not apply.
const ChipRevision& default_chip_revision();

std::optional<std::reference_wrapper<const ChipRevision>> find_chip_revision(std::string_view name);

// "name  description" lines for --help, the default marked.
std::string chip_revision_table();

}  // namespace sim
