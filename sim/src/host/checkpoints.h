// Reverse execution's checkpoints. A checkpoint is a fork of the whole
// simulator process, taken between instructions: the child, a frozen copy
// of the machine (core, memory, every peripheral, the event queue, the
// console's input position: everything, through the process's
// copy-on-write pages), waits on a pipe. A peripheral added to the board
// is in every checkpoint with no step of its own.
//
// Going back to instruction count T wakes the latest checkpoint at or
// before T: it replays forward to T (the board is deterministic) and takes
// over the debugging session, while the process that went back ends with
// every checkpoint later than T. Finding the last breakpoint or watchpoint
// hit before now (reverse-continue) wakes checkpoints to scan: a scan runs
// in a fork of the checkpoint, which stays as it was.
//
// The first process becomes a supervisor that only waits: it stays the
// simulator the user started, reaps the processes that end, and exits with
// the status of the run's real end.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace sim {

class Checkpoints {
public:
    // What a woken checkpoint is asked to do; `state` is what the process
    // that woke it hands on (the debugger's breakpoints and the like).
    struct Command {
        enum class Kind : uint8_t { Resume, Scan };
        Kind kind = Kind::Resume;
        uint64_t target = 0;  // instruction count to replay to
        std::string state;
    };
    // Thrown in a woken checkpoint out of the take() that froze it.
    struct Woken {
        Command command;
    };

    // Checkpoints every `interval` instructions, at most `keep` at once
    // (older ones thinned out so their spacing grows with age). Makes this
    // process the supervisor: the constructor returns in its child.
    Checkpoints(uint64_t interval, size_t keep);
    Checkpoints(const Checkpoints&) = delete;
    Checkpoints& operator=(const Checkpoints&) = delete;

    uint64_t interval() const { return interval_; }
    // The instruction count at which the next checkpoint is due (0 before
    // the first).
    uint64_t next_due() const;
    // Forks a checkpoint at `count`. Returns in this process; in the
    // checkpoint, once woken, throws Woken.
    void take(uint64_t count);

    // The latest checkpoint at or before `target`; nullopt before the first.
    std::optional<uint64_t> before(uint64_t target) const;
    // Wakes the checkpoint at `at` to replay to `target` and take over:
    // ends every checkpoint after it and this process, and never returns.
    // Returns false, with that checkpoint dropped and this process where it
    // was, when the checkpoint could not take over (it is gone, or cannot
    // fork): try an earlier one.
    bool hand_over(uint64_t at, uint64_t target, const std::string& state);
    // Has the checkpoint at `at` scan forward to `target` in a fork of its
    // own; returns the scan's report (see report_scan), or nullopt, with
    // that checkpoint dropped, when it could not scan.
    std::optional<std::string> scan(uint64_t at, uint64_t target, const std::string& state);
    // In a scanning fork: sends the report and ends the process.
    [[noreturn]] void report_scan(const std::string& report);

    // The run has really ended: the supervisor exits with `status` once this
    // process ends, and the checkpoints go.
    void finish(int status);

    // Memory the checkpoints hold beyond what they share with this process
    // (their private dirty pages), in bytes, read from /proc.
    uint64_t private_bytes() const;
    size_t count() const { return taken_.size(); }

private:
    struct Taken {
        uint64_t count;
        pid_t pid;
        int command_fd;  // we write commands
        int report_fd;   // we read scan reports
    };

    [[noreturn]] void supervise(pid_t first);
    void drop(size_t index);
    // In a worker taking a session over: forgets the checkpoints not in
    // `alive` (counts separated by spaces), dropped since this copy was made.
    void keep_only(const std::string& alive);
    void thin();

    uint64_t interval_;
    size_t keep_;
    int status_fd_ = -1;  // to the supervisor
    std::vector<Taken> taken_;
    int scan_report_fd_ = -1;  // in a scanning fork
};

}  // namespace sim
