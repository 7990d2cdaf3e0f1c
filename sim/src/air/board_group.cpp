/*
 * Runs several boards on one shared air in short turns. Each turn runs the boards one after
 * another to a common cycle, then delivers what they sent. This repeats until a board ends the
 * run, the cycle limit is reached or nothing is left to wake a board; the boards' results are then
 * combined into one status.
 */
#include "air/board_group.h"

#include "machine/exit_status.h"
#include "nrf52/radio.h"

#include <fmt/core.h>

#include <algorithm>
#include <chrono>

namespace sim {

// Needs at least one board, because the turn length comes from the first one's clock.
BoardGroup::BoardGroup(std::vector<Machine*> boards, Air& air)
    : boards_(std::move(boards)), air_(air), turn_cycles_(boards_.front()->clock().cycles_from_us(kTurnMicroseconds)) {
    air_.hold_until_delivered();
    for (Machine* board : boards_) {
        Radio* radio = board->radio();
        nodes_.push_back(radio ? std::optional(air_.attach(*radio)) : std::nullopt);
    }
}

// A board ending this way drops out while the others run on; any other end stops the whole group.
bool BoardGroup::turns_off(const RunResult& result) {
    return result.status == exit_status::kSystemOff || result.status == exit_status::kPowerCut;
}

BoardGroup::End BoardGroup::run(const RunLimits& limits) {
    const auto host_start = std::chrono::steady_clock::now();
    constexpr uint64_t kNever = ~uint64_t{0};
    const uint64_t limit = std::min(limits.max_cycles.value_or(kNever), limits.timeout_cycles.value_or(kNever));
    std::vector<std::optional<RunResult>> ended(boards_.size());
    std::optional<RunResult> end;
    std::optional<size_t> by_board;
    for (uint64_t now = 0; !end;) {
        // Asleep all: nothing happens before the earliest event.
        uint64_t wake = kNever;
        for (size_t i = 0; i < boards_.size(); ++i) {
            const Machine& board = *boards_[i];
            if (!ended[i]) wake = std::min(wake, board.cpu().sleeping() ? board.next_event() : board.cpu().cycles());
        }
        // With now at 1000, a wake at 5000 and turns of 640 cycles, this turn ends at 5640, or at
        // the limit if that is lower. If nothing is due to wake, the turn is counted from now.
        const uint64_t turn_end =
            std::min(EventQueue::after(std::max(now, wake == kNever ? now : wake), turn_cycles_), limit);
        bool idle = true;
        for (size_t i = 0; i < boards_.size() && !end; ++i) {
            if (ended[i]) continue;
            // An empty result means the board only paused at the turn's end and takes part in the
            // next one.
            if ((ended[i] = boards_[i]->run_until(turn_end))) {
                if (!turns_off(*ended[i])) end = ended[i], by_board = i;
            } else {
                idle = idle && boards_[i]->idle_at_pause();
            }
        }
        // Done even when a board has just ended the run, so packets already sent this turn are
        // still told.
        air_.deliver();
        now = turn_end;
        if (end) break;
        // Idle: every board on asleep for good, and no packet just told wakes one.
        for (size_t i = 0; i < boards_.size() && idle; ++i) idle = ended[i] || boards_[i]->next_event() == kNever;
        if (now >= limit)
            end = limit_result(limits, now, boards_.front()->clock());
        else if (idle)
            end = RunResult{exit_status::kClean, "idle: every board sleeps or is off and nothing is left to wake one"};
    }

    // A flash file left unwritten fails any run; a run that ended idle
    // takes the first board's own end that was not clean (System OFF, an
    // --until text never printed).
    End out{*end, by_board, {}, end->status};
    for (size_t i = 0; i < boards_.size(); ++i) {
        // A board with no end of its own finishes with the group's.
        out.boards.push_back(boards_[i]->finish(ended[i].value_or(*end)));
        const int status = out.boards.back().status;
        if (status == exit_status::kFlashFileUnwritten)
            out.status = status;
        else if (!by_board && out.status == exit_status::kClean)
            out.status = status;
    }
    host_seconds_ += std::chrono::duration<double>(std::chrono::steady_clock::now() - host_start).count();
    return out;
}

}  // namespace sim
