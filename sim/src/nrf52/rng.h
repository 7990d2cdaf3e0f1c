// RNG, the random number generator, seeded from the board's environment.
// The model is all in rng.cpp; the chip's table needs only its name.
#pragma once

#include "nrf52/model.h"

namespace sim {

extern const Model kRngModel;

}  // namespace sim
