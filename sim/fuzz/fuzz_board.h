// What the fuzz targets share: the mps2-an386 board with a console that
// goes nowhere, and a loader check on it.
#pragma once

#include "host/loader.h"
#include "machine/machine.h"

#include <memory>

namespace sim::fuzz {

// A fresh board with its console discarded (semihosting output included).
inline std::unique_ptr<Machine> quiet_board() {
    MachineOptions options;
    options.console = [](std::string_view) {};
    return make_machine("mps2-an386", options);
}

// A parsed image either fits the board and loads, or is refused.
inline void load_into_board(const Image& image) {
    static const std::unique_ptr<Machine> board = quiet_board();
    try {
        check_image_fits(board->bus(), image);
        load_image(board->bus(), image);
    } catch (const LoadError&) {
    }
}

}  // namespace sim::fuzz
