// The ELF loader on arbitrary bytes: a file is either refused with a
// LoadError or gives segments that then either fit the board or are refused.
#include "fuzz_board.h"
#include "host/loader.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        const sim::Image image = sim::parse_elf(std::vector<uint8_t>(data, data + size), "input");
        sim::fuzz::load_into_board(image);
    } catch (const sim::LoadError&) {
    }
    return 0;
}
