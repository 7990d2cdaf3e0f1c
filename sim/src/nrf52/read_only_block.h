// A block of constant words: the FICR, the UICR (erased) and the chip
// identification words. Words not listed read as `fill` (erased flash reads
// 0xFFFFFFFF); writes change nothing, as the block is programmed only through
// the flash controller, and are reported once.
#pragma once

#include "nrf52/peripheral.h"

#include <map>

namespace sim {

class ReadOnlyBlock : public Peripheral {
public:
    ReadOnlyBlock(std::string name, uint32_t size, uint32_t fill, std::map<uint32_t, uint32_t> words,
                  const WarningSink& warn);

protected:
    uint32_t read_register(uint32_t offset) override;
    void write_register(uint32_t offset, uint32_t value) override;

private:
    uint32_t fill_;
    std::map<uint32_t, uint32_t> words_;
};

}  // namespace sim
