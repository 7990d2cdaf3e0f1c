// What the board's surroundings are for the models that sense them: the
// temperature (the die's, and any sensor's on the board), the relative
// humidity (a humidity sensor's) and the seed of the random number
// generator, the voltages on the analog inputs and the supply. One per
// board; an input script may change the temperature, the humidity and the
// voltages while the board runs.
#pragma once

#include "machine/analog_signal.h"

#include <array>
#include <cstdint>
#include <string_view>

namespace sim {

struct Environment {
    double temperature_celsius = 25.0;  // --temperature
    double humidity_percent = 50.0;     // --humidity
    uint64_t seed = 0;                  // --seed: the same seed gives the same random bytes
    // --analog: AIN0-AIN7 and the supply VDD, in volts. The notes give no
    // figure for the DK's supply: 3.0 V is this model's choice.
    std::array<AnalogSignal, 8> analog_inputs{};
    AnalogSignal vdd{3.0};

    // "AIN0" to "AIN7" or "VDD"; nullptr for another name.
    AnalogSignal* analog(std::string_view name) {
        if (name == "VDD") return &vdd;
        if (name.size() == 4 && name.starts_with("AIN") && name[3] >= '0' && name[3] <= '7')
            return &analog_inputs[name[3] - '0'];
        return nullptr;
    }
};

}  // namespace sim
