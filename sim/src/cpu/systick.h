// SysTick, the core's 24-bit down-counter clocked by the processor clock.
// The count is derived from the cycle count when read; an event is queued
// only for the next wrap that must pend the SysTick exception (TICKINT), so
// an idle machine with the interrupt off has nothing queued.
#pragma once

#include "time/scheduled_event.h"

#include <cstdint>
#include <optional>
#include <string>

namespace sim {

class Cpu;
class Nvic;

class SysTick {
public:
    // Register offsets within the SCS.
    static constexpr uint32_t kCtrl = 0x010, kLoad = 0x014, kVal = 0x018, kCalib = 0x01C;
    static constexpr uint32_t kEnable = 1u << 0, kTickInt = 1u << 1, kClkSource = 1u << 2, kCountFlag = 1u << 16;
    // No reference clock, and no exact 10 ms figure for the core clock.
    static constexpr uint32_t kCalibValue = 0xC0000000;

    SysTick(Cpu& cpu, EventQueue& events, Nvic& nvic) : cpu_(cpu), nvic_(nvic), wrap_(events) {}
    ~SysTick() { wrap_.cancel(); }
    SysTick(const SysTick&) = delete;
    SysTick& operator=(const SysTick&) = delete;

    void reset();
    uint32_t read(uint32_t offset);
    void write(uint32_t offset, uint32_t value);
    // A register's value without the side effect of reading it.
    uint32_t peek(uint32_t offset) const;
    void dump(std::string& out) const;

private:
    bool enabled() const { return (ctrl_ & kEnable) != 0; }
    uint64_t now() const;
    uint32_t value_at(uint64_t t) const;
    // The first cycle after t at which the count goes from 1 to 0.
    std::optional<uint64_t> next_wrap_after(uint64_t t) const;
    // Brings COUNTFLAG and the count up to time t and restarts from there.
    void settle(uint64_t t);
    void schedule();
    void wrapped(uint64_t at);

    Cpu& cpu_;
    Nvic& nvic_;
    uint32_t ctrl_ = kClkSource;
    uint32_t load_ = 0;
    uint32_t start_value_ = 0;  // the count at start_
    uint64_t start_ = 0;
    bool count_flag_ = false;
    uint64_t flag_time_ = 0;  // COUNTFLAG accounts for wraps up to here
    ScheduledEvent wrap_;     // the next wrap, while it raises the exception
};

}  // namespace sim
