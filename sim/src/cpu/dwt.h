// The Data Watchpoint and Trace unit (0xE0001000): CTRL and CYCCNT,
// counting core cycles while DEMCR.TRCENA and CTRL.CYCCNTENA are both set,
// and four comparators watching data addresses (FUNCTION 5, 6, 7: reads,
// writes, either), which halt the core after the instruction that made a
// matching access when halting debug is on. The count is derived from the
// cycle count, not ticked. The profiling counters, PC sampling, data value
// matching and the comparators' other functions are not modelled: those
// registers read as zero or hold what is written, to no effect.
#pragma once

#include "bus/device.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>

namespace sim {

class Cpu;

class Dwt : public Device {
public:
    static constexpr uint32_t kBase = 0xE0001000;
    static constexpr uint32_t kSize = 0x1000;
    static constexpr uint32_t kCtrl = 0x000, kCyccnt = 0x004, kComp0 = 0x020;
    static constexpr uint32_t kCycCntEna = 1u << 0;
    static constexpr unsigned kComparators = 4;
    // NUMCOMP = 4 comparators, as a Cortex-M4 reports.
    static constexpr uint32_t kCtrlReset = 0x40000000;
    // FUNCTIONn
    static constexpr uint32_t kWatchRead = 5, kWatchWrite = 6, kWatchReadWrite = 7, kMatched = 1u << 24;

    explicit Dwt(Cpu& cpu) : Device("DWT", kSize), cpu_(cpu) {}

    bool read(uint32_t offset, unsigned size, uint32_t& value) override;
    bool write(uint32_t offset, unsigned size, uint32_t value) override;
    // CTRL and the count; the comparators, debug registers, keep their
    // values across a system reset.
    void reset() override;
    void dump(std::string& out) const override;

    // Call before DEMCR.TRCENA changes: fixes the count reached so far.
    void settle();

private:
    struct Comparator {
        uint32_t comp = 0, mask = 0, function = 0;
    };

    bool counting() const;
    uint32_t cyccnt() const;
    // While a comparator watches, every data access of the core passes
    // through watch() (the core's memory hook, chained to any other).
    void rearm();
    void watch(bool write, unsigned size, uint32_t addr);

    Cpu& cpu_;
    uint32_t ctrl_ = kCtrlReset;
    uint32_t base_count_ = 0;  // CYCCNT at base_time_
    uint64_t base_time_ = 0;
    std::array<Comparator, kComparators> comparators_{};
    bool watching_ = false;
    std::function<void(bool, unsigned, uint32_t, uint32_t)> other_hook_;
};

}  // namespace sim
