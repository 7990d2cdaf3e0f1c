// The Cortex-M4's ROM table (0xE00FF000), by which a debugger finds the
// core's debug components, and the ITM (0xE0000000), present here only so
// far as its ID registers answer: its stimulus ports are not modelled and
// read as zero. Entries are offsets from the table, bit 0 "present".
#pragma once

#include "bus/device.h"
#include "cpu/coresight_id.h"

#include <cstdint>
#include <vector>

namespace sim {

class CoreSightBlock : public Device {
public:
    CoreSightBlock(std::string name, const CoreSightIds& ids, std::vector<uint32_t> words)
        : Device(std::move(name), 0x1000), ids_(ids), words_(std::move(words)) {}

    bool read(uint32_t offset, unsigned size, uint32_t& value) override;
    bool write(uint32_t offset, unsigned size, uint32_t value) override;

private:
    const CoreSightIds& ids_;
    std::vector<uint32_t> words_;  // from offset 0
};

namespace rom_table {
constexpr uint32_t kBase = 0xE00FF000, kItmBase = 0xE0000000;
// SCS, DWT, FPB and ITM present; TPIU and ETM absent; the end marker.
// MEMTYPE (0xFCC) says the bus holds system memory.
std::vector<uint32_t> entries();
}  // namespace rom_table

}  // namespace sim
