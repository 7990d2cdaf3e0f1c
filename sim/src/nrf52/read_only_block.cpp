// Constant word blocks (FICR, identification words).
#include "nrf52/read_only_block.h"

#include "nrf52/chip_revision.h"

#include <fmt/core.h>

namespace sim {

namespace {

// Keys are byte offsets, not word indices: identification[3] lands at 0xC, the last word of the
// 0x10-byte block built below.
std::map<uint32_t, uint32_t> identification_words(const ChipRevision& revision) {
    std::map<uint32_t, uint32_t> words;
    for (uint32_t i = 0; i < 4; ++i) words[4 * i] = revision.identification[i];
    return words;
}

}  // namespace

const Model kIdentificationModel{"IDENTIFICATION",
                                 "The chip's identification words",
                                 {},
                                 [](const ModelContext& context) -> std::unique_ptr<Peripheral> {
                                     return std::make_unique<ReadOnlyBlock>(context, 0x10, 0,
                                                                            identification_words(context.revision));
                                 }};

// The register table passed to the base is empty, so accesses are left to the unknown_ overrides.
ReadOnlyBlock::ReadOnlyBlock(const ModelContext& context, uint32_t size, uint32_t fill,
                             std::map<uint32_t, uint32_t> words)
    : Peripheral(context, {}, size), fill_(fill), words_(std::move(words)) {}

// Only an exact offset matches; anything else gives `fill_`. unknown_read forwards here, so both
// return the same word.
uint32_t ReadOnlyBlock::unknown_peek(uint32_t offset) const {
    auto it = words_.find(offset);
    return it == words_.end() ? fill_ : it->second;
}

// The key is 0 whatever the offset, so writes to different words share one warning.
void ReadOnlyBlock::unknown_write(uint32_t offset, uint32_t value) {
    warn_once(0, fmt::format("{} is read-only: write of {:#010x} at offset {:#05x} ignored", name(), value, offset));
}

}  // namespace sim
