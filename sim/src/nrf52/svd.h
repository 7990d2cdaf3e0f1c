// The chip as a CMSIS-SVD file, for GDB front ends and IDE peripheral views:
// every row of the chip's table whose model describes registers, with its
// base, interrupt and the model's registers and fields, arrays sized by the
// row's channels. Rows without a register table (the constant blocks, the
// slots not modelled) are left out.
#pragma once

#include "nrf52/chip.h"

#include <string>

namespace sim {

std::string chip_svd(const ChipDescription& chip);

// An instance name as an SVD identifier: "GPIO P0" is GPIO_P0, "CLOCK/POWER" CLOCK_POWER.
std::string svd_name(std::string_view name);

}  // namespace sim
