// What --leds prints: a line for every change of the LEDs, except where
// they change faster than the eye follows (a PWM dimming them). A change
// within kWindowMs of the one before opens a window: the changes in it are
// gathered, and each LED is given as the share of the window it was lit
// (a line only when that differs from the last one printed), window after
// window until one passes without a change.
#pragma once

#include "time/clock.h"
#include "time/scheduled_event.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>

namespace sim {

class LedReport {
public:
    static constexpr unsigned kLeds = 4;
    static constexpr uint64_t kWindowMs = 20;

    // `now` is the board's cycle; `print` takes the states ("LED1 lit LED2
    // 37% ...") as of now.
    LedReport(EventQueue& events, const Clock& clock, std::function<uint64_t()> now,
              std::function<void(const std::string&)> print);

    // The LEDs lit now (bit n: LED n+1), printed at once.
    void show(uint8_t lit);
    // They changed to `lit`.
    void change(uint8_t lit);

private:
    void add_lit_time(uint64_t until);
    void close_window();
    void print(const std::string& states);
    static std::string states(uint8_t lit);

    const uint64_t window_;
    std::function<uint64_t()> now_;
    std::function<void(const std::string&)> print_;
    ScheduledEvent window_end_;
    uint8_t lit_ = 0;
    uint64_t last_change_ = 0, window_start_ = 0;
    bool changed_ = false;  // a change was seen (last_change_ means something)
    unsigned window_changes_ = 0;
    std::array<uint64_t, kLeds> lit_cycles_{};  // in the window so far
    std::string printed_;
};

}  // namespace sim
