// Several boards in one run, on one air and one simulated time. Each board
// keeps its own chip, memory and event queue; they take turns of at most
// kTurnMicroseconds each, in command-line order, every board running to the
// turn's end before the next turn starts. What a radio sends in a turn
// reaches the others at the turn's end (Air::deliver): a receiver is then at
// most a turn and the few cycles of an instruction that crosses its end past
// the packet's start, which is less than the shortest time from a packet's
// start to its first effect on a receiver (the end of the preamble and the
// address, 16 us at 2 Mbit with 8 preamble bits and a 3-byte address). The
// order of everything is fixed, so a run is the same run every time.
//
// When every board sleeps, time jumps to the earliest event of any. The run
// ends when a board ends it (its --until text, its program's exit, a halt
// or lockup), at a limit, or once every board is idle or off.
#pragma once

#include "air/air.h"
#include "machine/machine.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace sim {

class BoardGroup {
public:
    static constexpr uint64_t kTurnMicroseconds = 8;

    // The boards share the first one's clock; each one's radio, where it
    // has one, joins `air`.
    BoardGroup(std::vector<Machine*> boards, Air& air);

    // The run's end, and each board's, after its last word (Machine::finish).
    struct End {
        RunResult run;                   // how the run ended
        std::optional<size_t> ended_by;  // the board whose own end ended it
        std::vector<RunResult> boards;
        int status;  // the exit status
    };
    End run(const RunLimits& limits);
    double host_seconds() const { return host_seconds_; }
    // Board `board`'s node on the air; nullopt for a board with no radio,
    // or past the last board.
    std::optional<unsigned> node(size_t board) const { return board < nodes_.size() ? nodes_[board] : std::nullopt; }

private:
    // What a board's own end does to the others: System OFF and a power cut
    // turn that board off; anything else ends the run.
    static bool turns_off(const RunResult& result);

    std::vector<Machine*> boards_;
    Air& air_;
    std::vector<std::optional<unsigned>> nodes_;
    uint64_t turn_cycles_;
    double host_seconds_ = 0;
};

}  // namespace sim
