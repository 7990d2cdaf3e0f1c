// Program images: ELF files (their PT_LOAD segments at the physical address,
// and their symbols) and Intel HEX files, read completely and checked before
// anything is written to the board's memory.
#pragma once

#include "bus/bus.h"

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

// A bad or missing image; what() is "<file>: <what is wrong>".
class LoadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Segment {
    uint32_t addr;
    std::vector<uint8_t> bytes;
};

struct Symbol {
    std::string name;
    uint32_t addr;  // functions without the Thumb bit
    uint32_t size;
    bool function;
};

struct Image {
    std::string path;
    std::vector<Segment> segments;
    std::vector<Symbol> symbols;        // ELF only
    std::optional<uint32_t> entry;      // informational: the core starts from its vector table
    std::vector<std::string> warnings;  // what in the file made no sense and was left out
};

// Reads an ELF or Intel HEX file, told apart by content. Throws LoadError.
Image read_image(const std::string& path);

// The parsers behind read_image; `name` is used in error messages.
Image parse_elf(const std::vector<uint8_t>& file, const std::string& name);
Image parse_intel_hex(std::string_view text, const std::string& name);

// Throws LoadError for a segment that does not lie entirely inside one
// memory region of the bus.
void check_image_fits(const Bus& bus, const Image& image);
// Checks, then writes every segment into backed memory.
void load_image(Bus& bus, const Image& image);

}  // namespace sim
