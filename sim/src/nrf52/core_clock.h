// The nRF52832's core clock: HFCLK at 64 MHz, the unit of every nRF52
// model's timing and of the nrf52dk machine's cycle count.
#pragma once

#include "time/clock.h"

namespace sim {

inline constexpr Clock kCoreClock{64'000'000};

}  // namespace sim
