// AP0, the AHB-AP: the debugger's window on the chip's bus. CSW (size and
// address increment; packed transfers are not offered), TAR, DRW, the
// banked BD0-BD3 (TAR's 16-byte block), CFG, BASE (the ROM table) and IDR.
// TAR's auto-increment wraps within its 4 KB block.
#pragma once

#include "debug/access_port.h"

#include <cstdint>
#include <functional>

namespace sim {

// What the AP reaches: the bus as a debugger sees it (false: a bus error).
struct DebugBusAccess {
    std::function<bool(uint32_t addr, unsigned size, uint32_t& value)> read;
    std::function<bool(uint32_t addr, unsigned size, uint32_t value)> write;
};

class MemAp : public AccessPort {
public:
    static constexpr uint8_t kCsw = 0x00, kTar = 0x04, kDrw = 0x0C, kBd0 = 0x10, kCfg = 0xF4, kBase = 0xF8, kIdr = 0xFC;
    static constexpr uint32_t kIdrValue = 0x24770011;   // AHB-AP of the Cortex-M4 (from memory of its TRM)
    static constexpr uint32_t kBaseValue = 0xE00FF003;  // the ROM table, present, ADIv5 format

    explicit MemAp(DebugBusAccess bus) : bus_(std::move(bus)) {}

    bool read(uint8_t addr, uint32_t& value) override;
    bool write(uint8_t addr, uint32_t value) override;
    void reset();

private:
    unsigned size_bytes() const;
    void increment();
    bool access(uint32_t addr, bool write, uint32_t& data);

    DebugBusAccess bus_;
    uint32_t csw_ = 0;
    uint32_t tar_ = 0;
};

}  // namespace sim
