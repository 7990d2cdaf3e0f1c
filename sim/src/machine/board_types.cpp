// The --machine table.
#include "machine/board_types.h"

#include "machine/mps2_an386.h"
#include "machine/nrf52dk.h"

namespace sim {

namespace {

template <class Board>
constexpr BoardType board_type(const char* name, const char* description, bool pin_signals, bool explains_faults,
                               const ChipDescription& (*chip)()) {
    return {name, description, pin_signals, explains_faults, chip,
            [] { return std::unique_ptr<BoardOptions>(new typename Board::Options); },
            [](const MachineOptions& common, const BoardOptions& own) -> std::unique_ptr<Machine> {
                return std::make_unique<Board>(common, static_cast<const typename Board::Options&>(own));
            }};
}

constexpr BoardType kBoardTypes[] = {
    board_type<Nrf52dk>("nrf52dk", "the nRF52 DK", true, true, nrf52832_chip),
    board_type<Mps2An386>("mps2-an386", "QEMU's mps2-an386, for the lockstep corpus", false, false, nullptr),
};

}  // namespace

std::span<const BoardType> board_types() { return kBoardTypes; }

const BoardType* find_board_type(std::string_view name) {
    for (const BoardType& type : kBoardTypes)
        if (name == type.name) return &type;
    return nullptr;
}

}  // namespace sim
