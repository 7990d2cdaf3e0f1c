// Register access as the nRF52832's peripherals answer it: 32-bit registers
// at word offsets, narrower accesses served from the word's byte lanes, and
// one warning for each register a model leaves unimplemented.
#pragma once

#include "bus/device.h"

#include <cstdint>
#include <functional>
#include <set>
#include <string>

namespace sim {

// Receives one line of text per warning (on standard error, and in a trace).
using WarningSink = std::function<void(const std::string&)>;

class Peripheral : public Device {
public:
    // A misaligned access is a bus error. A byte or halfword read returns
    // those lanes of the register; a narrower write reaches the register as
    // a word with the other lanes zero.
    bool read(uint32_t offset, unsigned size, uint32_t& value) final;
    bool write(uint32_t offset, unsigned size, uint32_t value) final;

protected:
    // `warn` must outlive the peripheral; it may be empty.
    Peripheral(std::string name, uint32_t size, const WarningSink& warn);

    // Offsets are word-aligned.
    virtual uint32_t read_register(uint32_t offset) = 0;
    virtual void write_register(uint32_t offset, uint32_t value) = 0;

    // A register the model does not implement reads as zero and ignores
    // writes, as the slot's unused addresses do on the chip.
    uint32_t unmodelled_read(uint32_t offset);
    void unmodelled_write(uint32_t offset, uint32_t value);

    // Warns the first time `key` is seen (keys are the model's choice).
    void warn_once(uint32_t key, const std::string& text);

private:
    const WarningSink& warn_;
    std::set<uint32_t> warned_;
};

}  // namespace sim
