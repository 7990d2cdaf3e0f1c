// The --machine table.
#include "machine/board_types.h"

#include "machine/mps2_an386.h"
#include "machine/nrf52dk.h"

namespace sim {

namespace {

// One function per options class, so boards that share the class share it
// (and one section of --help).
template <class Board>
std::unique_ptr<BoardOptions> make_options() {
    return std::unique_ptr<BoardOptions>(new typename Board::Options);
}

template <class Board>
constexpr BoardType board_type(const char* name, const char* description, bool pin_signals, bool explains_faults,
                               const ChipDescription& (*chip)()) {
    return {name,
            description,
            pin_signals,
            explains_faults,
            chip,
            make_options<Board>,
            [](const MachineOptions& common, const BoardOptions& own) -> std::unique_ptr<Machine> {
                // The cast is unchecked, so the options must be the object this entry's own
                // make_options returned; an object of another board's options class would be
                // undefined behaviour here.
                return std::make_unique<Board>(common, static_cast<const typename Board::Options&>(own));
            }};
}

// The board is a template argument, not a parameter, because the lambda must convert to a plain
// function pointer and so cannot capture anything. Each board gets its own instantiation, while
// all of them share the Nrf52dk class and its options.
template <const DkBoard& kBoard>
constexpr BoardType dk_type() {
    return {kBoard.name,
            kBoard.description,
            true,
            true,
            kBoard.chip,
            make_options<Nrf52dk>,
            [](const MachineOptions& common, const BoardOptions& own) -> std::unique_ptr<Machine> {
                return std::make_unique<Nrf52dk>(common, static_cast<const Nrf52dk::Options&>(own), kBoard);
            }};
}

constexpr BoardType kBoardTypes[] = {
    dk_type<kNrf52dkBoard>(),
    dk_type<kNrf52840dkBoard>(),
    board_type<Mps2An386>("mps2-an386", "QEMU's mps2-an386, for the lockstep corpus", false, false, nullptr),
};

}  // namespace

std::span<const BoardType> board_types() { return kBoardTypes; }

// Names must match exactly, including case. The result points into the static table, so it stays
// valid for the whole program and must not be freed.
const BoardType* find_board_type(std::string_view name) {
    for (const BoardType& type : kBoardTypes)
        if (name == type.name) return &type;
    return nullptr;
}

}  // namespace sim
