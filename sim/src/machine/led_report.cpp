/*
 * Turns LED changes into printed lines and sums up fast switching as the share of a window each
 * LED was lit. While the window's end event is pending, change() only adds up lit cycles, and
 * close_window() turns them into percentages; otherwise a change prints at once. The pending event
 * is itself the mark of an open window. lit_ and last_change_ must keep describing the old level
 * until its time has been added.
 */
#include "machine/led_report.h"

#include <algorithm>
#include <cmath>

#include <fmt/core.h>

namespace sim {

LedReport::LedReport(EventQueue& events, const Clock& clock, std::function<uint64_t()> now,
                     std::function<void(const std::string&)> print)
    : window_(clock.cycles_from_ms(kWindowMs)), now_(std::move(now)), print_(std::move(print)), window_end_(events) {}

std::string LedReport::states(uint8_t lit) {
    std::string line;
    for (unsigned led = 0; led < kLeds; ++led)
        line += fmt::format("{}LED{} {}", led ? " " : "", led + 1, (lit >> led) & 1 ? "lit" : "dark");
    return line;
}

void LedReport::print(const std::string& states) {
    printed_ = states;
    print_(states);
}

void LedReport::show(uint8_t lit) {
    window_end_.cancel();
    lit_ = lit;
    changed_ = false;
    print(states(lit));
}

void LedReport::change(uint8_t lit) {
    const uint64_t now = now_();
    if (window_end_.pending()) {
        add_lit_time(now);
        ++window_changes_;
    } else {
        // A change soon after the last one may be the start of a pulse train:
        // it prints, and a window gathers what follows.
        if (changed_ && now - last_change_ < window_) {
            window_start_ = now;
            window_changes_ = 0;
            lit_cycles_.fill(0);
            window_end_.schedule_at(now + window_, [this] { close_window(); });
        }
        print(states(lit));
    }
    lit_ = lit;
    last_change_ = now;
    changed_ = true;
}

void LedReport::add_lit_time(uint64_t until) {
    // Closing a window leaves last_change_ alone, so the window start bounds the span and no time
    // counts twice: with a window from 2000, a last change at 1700 and one now at 2300, 300 cycles
    // are added, not 600.
    const uint64_t from = std::max(last_change_, window_start_);
    for (unsigned led = 0; led < kLeds; ++led)
        if ((lit_ >> led) & 1) lit_cycles_[led] += until - from;
}

void LedReport::close_window() {
    const uint64_t now = now_();
    add_lit_time(now);
    std::string line;
    for (unsigned led = 0; led < kLeds; ++led) {
        const double share = double(lit_cycles_[led]) / double(now - window_start_);
        const long percent = std::lround(share * 100);
        // "dark" and "lit" are kept for exact cases: an LED lit for 1 cycle in 1000 rounds to 0
        // but shows as 1%.
        std::string state = lit_cycles_[led] == 0 ? "dark"
                            : lit_cycles_[led] == now - window_start_
                                ? "lit"
                                : fmt::format("{}%", std::clamp(percent, 1L, 99L));
        line += fmt::format("{}LED{} {}", led ? " " : "", led + 1, state);
    }
    if (window_changes_ == 0) {
        // Steady through the window: as it is, and changes print at once again.
        if (states(lit_) != printed_) print(states(lit_));
        // No new end event is scheduled, which closes the window.
        return;
    }
    if (line != printed_) print(line);
    window_start_ = now;
    window_changes_ = 0;
    lit_cycles_.fill(0);
    window_end_.schedule_at(now + window_, [this] { close_window(); });
}

}  // namespace sim
