// SAADC: the analog-to-digital converter, measuring the board's analog
// inputs and supply (the environment's). The model is all in saadc.cpp.
#pragma once

#include "nrf52/model.h"

namespace sim {

extern const Model kSaadcModel;

}  // namespace sim
