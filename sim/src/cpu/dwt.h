// The Data Watchpoint and Trace unit's cycle counter (0xE0001000): CTRL and
// CYCCNT, counting core cycles while DEMCR.TRCENA and CTRL.CYCCNTENA are
// both set. The count is derived from the cycle count, not ticked. The
// other DWT registers (profiling counters, comparators) read as zero.
#pragma once

#include "bus/device.h"

#include <cstdint>
#include <string>

namespace sim {

class Cpu;

class Dwt : public Device {
public:
    static constexpr uint32_t kBase = 0xE0001000;
    static constexpr uint32_t kSize = 0x1000;
    static constexpr uint32_t kCtrl = 0x000, kCyccnt = 0x004;
    static constexpr uint32_t kCycCntEna = 1u << 0;
    // NUMCOMP = 4 comparators, as a Cortex-M4 reports; none is modelled.
    static constexpr uint32_t kCtrlReset = 0x40000000;

    explicit Dwt(Cpu& cpu) : Device("DWT", kSize), cpu_(cpu) {}

    bool read(uint32_t offset, unsigned size, uint32_t& value) override;
    bool write(uint32_t offset, unsigned size, uint32_t value) override;
    void reset() override;
    void dump(std::string& out) const override;

    // Call before DEMCR.TRCENA changes: fixes the count reached so far.
    void settle();

private:
    bool counting() const;
    uint32_t cyccnt() const;

    Cpu& cpu_;
    uint32_t ctrl_ = kCtrlReset;
    uint32_t base_count_ = 0;   // CYCCNT at base_time_
    uint64_t base_time_ = 0;
};

}  // namespace sim
