/*
 * Turns a number with a unit suffix into a cycle count by scaling it to seconds and multiplying by
 * the clock rate: "1.5ms" at 64 MHz gives 96000.
 */
#include "time/clock.h"

#include <cmath>
#include <stdexcept>
#include <string>

namespace sim {

std::optional<uint64_t> parse_duration(std::string_view text_view, const Clock& clock) {
    const std::string text(text_view);
    size_t used = 0;
    double value;
    try {
        value = std::stod(text, &used);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    // The unit must follow directly: "5 s" leaves " s", which matches nothing.
    const std::string unit = text.substr(used);
    double scale = unit == "s" ? 1 : unit == "ms" ? 1e-3 : unit == "us" ? 1e-6 : unit == "ns" ? 1e-9 : 0;
    double cycles = value * scale * double(clock.hz);
    // Written as a negation so that NaN fails too.
    if (scale == 0 || !(cycles >= 1) || cycles > 1.8e19) return std::nullopt;
    return uint64_t(std::llround(cycles));
}

}  // namespace sim
