// TEMP, the die temperature sensor, reading the board's environment.
// The model is all in temp.cpp; the chip's table needs only its name.
#pragma once

#include "nrf52/model.h"

namespace sim {

extern const Model kTempModel;

}  // namespace sim
