// A voltage over the board's time: constant, or piecewise linear through
// points (cycle, volts), held at the first point's before it and at the
// last one's after it.
#pragma once

#include "time/clock.h"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sim {

class AnalogSignal {
public:
    AnalogSignal() : AnalogSignal(0.0) {}
    explicit AnalogSignal(double volts) : points_{{0, volts}} {}

    // "1.65" (volts, constant) or "0:0.5,100ms:1.2,1s:3.3" (TIME:VOLTS, times
    // as --timeout takes them or 0, increasing). std::invalid_argument
    // names what is wrong.
    static AnalogSignal parse(std::string_view text, const Clock& clock);

    double at(uint64_t cycle) const;
    // From `cycle` on the voltage is `volts` (an input script's step); the
    // signal before it is forgotten, as the board's time does not go back.
    void set_from(uint64_t cycle, double volts);

private:
    std::vector<std::pair<uint64_t, double>> points_;  // by increasing cycle, never empty
};

}  // namespace sim
