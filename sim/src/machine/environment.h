// What the board's surroundings are for the models that sense them: the
// temperature (the die's, and any sensor's on the board), the relative
// humidity (a humidity sensor's) and the seed of the random number
// generator. One per board; an input script may change the temperature and
// the humidity while the board runs.
#pragma once

#include <cstdint>

namespace sim {

struct Environment {
    double temperature_celsius = 25.0;  // --temperature
    double humidity_percent = 50.0;     // --humidity
    uint64_t seed = 0;                  // --seed: the same seed gives the same random bytes
};

}  // namespace sim
