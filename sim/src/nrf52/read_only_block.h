// A block of constant words: the FICR and the chip identification words.
// Words not listed read as `fill`; writes change nothing and are reported
// once.
#pragma once

#include "nrf52/model.h"

#include <map>

namespace sim {

extern const Model kIdentificationModel;

class ReadOnlyBlock : public Peripheral {
public:
    ReadOnlyBlock(const ModelContext& context, uint32_t size, uint32_t fill, std::map<uint32_t, uint32_t> words);

private:
    uint32_t unknown_read(uint32_t offset) override { return unknown_peek(offset); }
    uint32_t unknown_peek(uint32_t offset) const override;
    void unknown_write(uint32_t offset, uint32_t value) override;

    uint32_t fill_;
    std::map<uint32_t, uint32_t> words_;
};

}  // namespace sim
