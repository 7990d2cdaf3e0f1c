// What the fuzz targets share: a fresh mps2-an386 board, and a loader check
// on one. Semihosting output goes to standard output, which run.py closes.
#pragma once

#include "host/loader.h"
#include "machine/mps2_an386.h"

#include <memory>

namespace sim::fuzz {

inline std::unique_ptr<Machine> fresh_board() { return std::make_unique<Mps2An386>(MachineOptions{}); }

// A parsed image either fits the board and loads, or is refused.
inline void load_into_board(const Image& image) {
    static const std::unique_ptr<Machine> board = fresh_board();
    try {
        check_image_fits(board->bus(), image);
        load_image(board->bus(), image);
    } catch (const LoadError&) {
    }
}

}  // namespace sim::fuzz
