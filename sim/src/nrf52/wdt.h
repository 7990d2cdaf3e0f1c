// WDT, the watchdog that resets the chip unless it is fed.
// The model is all in wdt.cpp; the chip's table needs only its name.
#pragma once

#include "nrf52/model.h"

namespace sim {

extern const Model kWdtModel;

}  // namespace sim
