// The Intel HEX loader on arbitrary text, as for the ELF loader.
#include "fuzz_board.h"
#include "host/loader.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        const sim::Image image =
            sim::parse_intel_hex(std::string_view(reinterpret_cast<const char*>(data), size), "input");
        sim::fuzz::load_into_board(image);
    } catch (const sim::LoadError&) {
    }
    return 0;
}
