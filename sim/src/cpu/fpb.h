// The Flash Patch and Breakpoint unit (0xE0002000): FP_CTRL, FP_REMAP and
// eight comparators, six on instruction addresses and two on literal
// addresses (ARMv7-M, C1.11). An enabled instruction comparator halts the
// core before the instruction at its address when halting debug is on.
// Remapping is not offered (FP_REMAP.RMPSPT reads 0): the literal
// comparators hold their values and match nothing.
#pragma once

#include "bus/device.h"

#include <array>
#include <cstdint>
#include <string>

namespace sim {

class Cpu;

class Fpb : public Device {
public:
    static constexpr uint32_t kBase = 0xE0002000;
    static constexpr uint32_t kSize = 0x1000;
    static constexpr uint32_t kCtrl = 0x000, kRemap = 0x004, kComp0 = 0x008;
    static constexpr unsigned kCodeComparators = 6, kLiteralComparators = 2;
    static constexpr unsigned kComparators = kCodeComparators + kLiteralComparators;
    static constexpr uint32_t kEnable = 1u << 0, kKey = 1u << 1;

    explicit Fpb(Cpu& cpu);

    bool read(uint32_t offset, unsigned size, uint32_t& value) override;
    bool write(uint32_t offset, unsigned size, uint32_t value) override;
    void reset() override {}  // kept across a system reset, as the debug registers
    void dump(std::string& out) const override;

    // Whether an enabled instruction comparator matches the halfword at pc.
    bool matches(uint32_t pc) const;

private:
    void rearm();

    Cpu& cpu_;
    bool enabled_ = false;
    std::array<uint32_t, kComparators> comp_{};
};

}  // namespace sim
