/*
 * Turns a voltage text into points of cycle and volts, then reads the voltage at a given cycle
 * from them. Parsing refuses times that do not strictly increase, and the interpolation relies on
 * that order.
 */
#include "machine/analog_signal.h"

#include <fmt/core.h>

namespace sim {

namespace {
double parse_volts(const std::string& text) {
    size_t used = 0;
    double volts = 0;
    try {
        volts = std::stod(text, &used);
    } catch (const std::exception&) {
        used = 0;
    }
    // std::stod stops at the first character it cannot use: "1.65V" gives used = 4 of 5 and is
    // refused.
    if (used == 0 || used != text.size())
        throw std::invalid_argument(fmt::format("'{}' is not a voltage (volts, a decimal number)", text));
    return volts;
}
}  // namespace

AnalogSignal AnalogSignal::parse(std::string_view text_view, const Clock& clock) {
    const std::string text(text_view);
    if (text.find(':') == std::string::npos) return AnalogSignal(parse_volts(text));
    AnalogSignal signal;
    // Drops the default point at cycle 0, which would make a first time of 0 fail the increasing
    // check.
    signal.points_.clear();
    size_t start = 0;
    // With <=, a trailing comma yields an empty last point, which throws.
    while (start <= text.size()) {
        size_t end = text.find(',', start);
        if (end == std::string::npos) end = text.size();
        const std::string point = text.substr(start, end - start);
        const size_t colon = point.find(':');
        if (colon == std::string::npos) throw std::invalid_argument(fmt::format("'{}' is not TIME:VOLTS", point));
        const std::string time = point.substr(0, colon);
        const std::optional<uint64_t> cycle = time == "0" ? std::optional<uint64_t>(0) : parse_duration(time, clock);
        if (!cycle) throw std::invalid_argument(fmt::format("'{}' is not a time (5s, 200ms, 250us or 0)", time));
        if (!signal.points_.empty() && *cycle <= signal.points_.back().first)
            throw std::invalid_argument(fmt::format("'{}': the times must increase", point));
        signal.points_.emplace_back(*cycle, parse_volts(point.substr(colon + 1)));
        start = end + 1;
    }
    return signal;
}

double AnalogSignal::at(uint64_t cycle) const {
    if (cycle <= points_.front().first) return points_.front().second;
    for (size_t i = 1; i < points_.size(); ++i) {
        const auto& [c1, v1] = points_[i];
        if (cycle >= c1) continue;
        const auto& [c0, v0] = points_[i - 1];
        // Here c0 < cycle < c1, so neither difference wraps or is zero. Points (0, 0.5) and (100,
        // 1.5) give 0.75 at cycle 25.
        return v0 + (v1 - v0) * double(cycle - c0) / double(c1 - c0);
    }
    return points_.back().second;
}

// With one point left, at() returns `volts` for earlier cycles too.
void AnalogSignal::set_from(uint64_t cycle, double volts) { points_ = {{cycle, volts}}; }

}  // namespace sim
