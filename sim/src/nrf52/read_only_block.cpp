// Constant word blocks (FICR, UICR, identification words).
#include "nrf52/read_only_block.h"

#include <fmt/core.h>

namespace sim {

// Keys in words are byte offsets and must be multiples of 4, because Peripheral::read rounds the
// offset down before the lookup.
ReadOnlyBlock::ReadOnlyBlock(std::string name, uint32_t size, uint32_t fill, std::map<uint32_t, uint32_t> words,
                             const WarningSink& warn)
    : Peripheral(std::move(name), size, warn), fill_(fill), words_(std::move(words)) {}

uint32_t ReadOnlyBlock::read_register(uint32_t offset) {
    auto it = words_.find(offset);
    return it == words_.end() ? fill_ : it->second;
}

// The constant key gives the whole block a single warning, for the first write, wherever later
// ones land.
void ReadOnlyBlock::write_register(uint32_t offset, uint32_t value) {
    warn_once(0, fmt::format("{} is read-only: write of {:#010x} at offset {:#05x} ignored", name(), value, offset));
}

}  // namespace sim
