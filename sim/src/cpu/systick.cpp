// SysTick timing: after a start from value v at cycle s the count is v - k at
// s + k until it reaches 0, then reloads LOAD on the next cycle, so it wraps
// (1 -> 0, setting COUNTFLAG) every LOAD + 1 cycles. A count started at 0
// reloads first and does not set COUNTFLAG.
#include "cpu/systick.h"

#include "cpu/cpu.h"
#include "cpu/nvic.h"

#include <fmt/format.h>

#include <iterator>

namespace sim {

void SysTick::reset() {
    wrap_.cancel();
    ctrl_ = kClkSource;
    load_ = 0;
    start_value_ = 0;
    start_ = now();
    count_flag_ = false;
    flag_time_ = start_;
}

uint64_t SysTick::now() const { return cpu_.time(); }

// Works from start_value_ and start_ without changing them. With value 3 at cycle 100 and LOAD 4,
// zero falls at 103, so 104 gives 4, 108 gives 0 and 109 gives 4 again.
uint32_t SysTick::value_at(uint64_t t) const {
    if (!enabled()) return start_value_;
    const uint64_t zero = start_ + start_value_;
    if (t <= zero) return uint32_t(start_value_ - (t - start_));
    // With LOAD 0 there is nothing to reload, so the count stays at 0.
    if (load_ == 0) return 0;
    return uint32_t(load_ - (t - zero - 1) % (uint64_t{load_} + 1));
}

std::optional<uint64_t> SysTick::next_wrap_after(uint64_t t) const {
    if (!enabled()) return std::nullopt;
    const uint64_t zero = start_ + start_value_;
    // A count that started at 0 has no 1 to 0 step at zero, so its first wrap is a full period
    // later.
    if (start_value_ != 0 && zero > t) return zero;
    if (load_ == 0) return std::nullopt;
    const uint64_t period = uint64_t{load_} + 1;
    if (t < zero) return zero + period;
    // Strictly after t: with zero at 103 and a period of 5, t = 107 gives 108 and t = 108 gives
    // 113.
    return zero + ((t - zero) / period + 1) * period;
}

// The order matters: the wrap test needs the old start and flag_time_, and value_at needs the old
// start_. One wrap since flag_time_ is enough to set the flag.
void SysTick::settle(uint64_t t) {
    if (auto wrap = next_wrap_after(flag_time_); wrap && *wrap <= t) count_flag_ = true;
    flag_time_ = t;
    start_value_ = value_at(t);
    start_ = t;
}

void SysTick::schedule() {
    // The queued wrap may rest on settings that have just changed.
    wrap_.cancel();
    if (!enabled() || !(ctrl_ & kTickInt)) return;
    if (auto wrap = next_wrap_after(now())) wrap_.schedule_at(*wrap, [this, at = *wrap] { wrapped(at); });
}

void SysTick::wrapped(uint64_t at) {
    count_flag_ = true;
    nvic_.set_pending(exc::kSysTick, true);
    // Counts on from the wrap's own cycle, so the same wrap is not queued twice.
    if (auto wrap = next_wrap_after(at)) wrap_.schedule_at(*wrap, [this, at = *wrap] { wrapped(at); });
}

uint32_t SysTick::read(uint32_t offset) {
    const uint64_t t = now();
    switch (offset) {
    case kCtrl: {
        // Moves flag_time_ to t, so wraps reported by this read are not counted again by a later
        // one.
        settle(t);
        const uint32_t value = ctrl_ | (count_flag_ ? kCountFlag : 0);
        count_flag_ = false;
        return value;
    }
    case kLoad: return load_;
    case kVal: return value_at(t);
    case kCalib: return kCalibValue;
    default: return 0;
    }
}

uint32_t SysTick::peek(uint32_t offset) const {
    switch (offset) {
    case kCtrl: return ctrl_;
    case kLoad: return load_;
    case kVal: return value_at(now());
    case kCalib: return kCalibValue;
    default: return 0;
    }
}

void SysTick::write(uint32_t offset, uint32_t value) {
    const uint64_t t = now();
    switch (offset) {
    case kCtrl:
        // Elapsed cycles must be counted under the old CTRL; disabling then freezes the count at
        // its present value.
        settle(t);
        ctrl_ = (value & (kEnable | kTickInt)) | kClkSource;
        break;
    case kLoad:
        settle(t);
        load_ = value & 0x00FFFFFF;
        break;
    case kVal:
        settle(t);
        start_value_ = 0;
        // Cleared after settle, which may have just set it. The written value is ignored.
        count_flag_ = false;
        break;
    default: return;
    }
    schedule();
}

void SysTick::dump(std::string& out) const {
    fmt::format_to(std::back_inserter(out), "SysTick: CTRL {:#010x} LOAD {:#08x} VAL {:#08x}{}\n", ctrl_, load_,
                   value_at(now()),
                   wrap_.pending() ? fmt::format(" next wrap at cycle {}", *next_wrap_after(now())) : "");
}

}  // namespace sim
