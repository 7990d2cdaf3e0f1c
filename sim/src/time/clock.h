// A board's core clock and the conversions between its cycles and time. All
// modelled time is counted in core cycles; a board names its clock once and
// models, the console and the reports convert through it.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace sim {

struct Clock {
    uint64_t hz;

    constexpr uint64_t cycles_from_us(uint64_t us) const { return us * (hz / 1'000'000); }
    constexpr uint64_t cycles_from_ms(uint64_t ms) const { return ms * (hz / 1'000); }
    constexpr double seconds(uint64_t cycles) const { return double(cycles) / double(hz); }
};

// "5s", "200ms", "1.5ms", "250us", "100ns" of simulated time in cycles of
// `clock`, rounded; nullopt for anything else, or for less than one cycle.
std::optional<uint64_t> parse_duration(std::string_view text, const Clock& clock);

}  // namespace sim
