// What the GDB server needs from the simulated board: registers by GDB
// number, debugger memory access, single steps and runs until a stop. The
// server only calls it from the simulator's own thread, while the board is
// stopped; the board is stopped whenever none of these calls is running.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace sim {

// Register numbers as the target description gives them to GDB: the
// m-profile core registers keep GDB's classic ARM numbering (xpsr is 25),
// the system registers follow it.
namespace gdb_reg {
constexpr unsigned kR0 = 0, kR12 = 12, kSp = 13, kLr = 14, kPc = 15, kXpsr = 25, kMsp = 26, kPsp = 27, kPrimask = 28,
                   kBasepri = 29, kFaultmask = 30, kControl = 31;
}

enum class StopKind : uint8_t {
    Step,             // the single step is done
    Breakpoint,       // about to execute an instruction at a breakpoint address
    BkptInstruction,  // a BKPT executed by the firmware; pc is at the BKPT
    Watchpoint,       // right after an instruction that accessed a watched byte
    Interrupted,      // poll() asked to stop
    Lockup,           // the core locked up; pc is the lockup address
    Exited,           // the program ended; `status` is the simulator's exit status
    HistoryBegin,     // reverse execution reached the start of the run
    ReverseFailed,    // no checkpoint could go back (the host could not fork): the board is where it was
};

// A data watchpoint on `length` bytes from `addr`: it triggers on an
// instruction's data access to any of them (writes, reads or both).
struct Watchpoint {
    enum class Kind : uint8_t { Write, Read, Access };
    Kind kind;
    uint32_t addr, length;

    bool triggered_by(bool write, uint32_t at, unsigned size) const {
        if (kind == Kind::Write ? !write : kind == Kind::Read ? write : false) return false;
        return at < addr + uint64_t{length} && addr < at + uint64_t{size};
    }
    bool operator==(const Watchpoint&) const = default;
};

struct Stop {
    StopKind kind;
    int status = 0;         // Exited only
    Watchpoint watch = {};  // Watchpoint only: the one that triggered
};

// A thread of the program as the debugger lists it: a positive identifier,
// a name (may be empty) and a line on its state.
struct ThreadInfo {
    uint32_t id;
    std::string name;
    std::string extra;
};

// Thrown out of a target's step or run when the debugging session has
// moved into this process (reverse execution): the board is at `stop` now,
// and `session` is what the server handed on with reverse_step or
// reverse_continue.
struct SessionMoved {
    Stop stop;
    std::string session;
};

class DebugTarget {
public:
    virtual ~DebugTarget() = default;

    // Registers by gdb_reg number. false for a number the target does not
    // have. r13 (kSp) is the active stack pointer; kMsp/kPsp the banked ones.
    // A pc write selects the instruction executed next (bit 0 ignored).
    virtual bool read_register(unsigned regnum, uint32_t& value) = 0;
    virtual bool write_register(unsigned regnum, uint32_t value) = 0;

    // Debugger access, with no side effects on the processor (no faults, no
    // trace). false when any byte of the range is inaccessible; the server
    // narrows failed ranges down itself. Writes may go to read-only memory.
    virtual bool read_memory(uint32_t addr, uint8_t* data, size_t length) = 0;
    virtual bool write_memory(uint32_t addr, const uint8_t* data, size_t length) = 0;

    // Executes one instruction (taking a pending exception counts as the
    // step's first part: stop at the handler's first instruction). Returns
    // Step, or the stop that came first (BkptInstruction, Lockup, Exited,
    // Watchpoint).
    // Breakpoints are not checked.
    virtual Stop step() = 0;

    // Runs until a stop. The first instruction executes without a breakpoint
    // check (so a run can leave a breakpoint address); before every later
    // instruction the pc is looked up in `breakpoints` (addresses without the
    // Thumb bit) and a hit returns Breakpoint with pc at that address.
    // `poll` is called about every 10000 instructions, and regularly while the
    // core sleeps; when it returns true the run returns Interrupted at once.
    // Semihosting BKPTs are serviced by the target and are not stops.
    virtual Stop run_until_stop(const std::set<uint32_t>& breakpoints, const std::function<bool()>& poll) = 0;

    // Reverse execution, where the target records the run: back one
    // instruction, or back to the latest breakpoint or watchpoint hit
    // before now (HistoryBegin at the start of the run). Where the session
    // goes on in another process, these never return: that process throws
    // SessionMoved, with `session`, out of a step or run. Only a stop
    // without moving (nothing to go back to) returns here.
    virtual bool can_reverse() { return false; }
    virtual Stop reverse_step(const std::string& session) {
        (void)session;
        return {StopKind::HistoryBegin};
    }
    virtual Stop reverse_continue(const std::set<uint32_t>& breakpoints, const std::string& session) {
        (void)breakpoints;
        (void)session;
        return {StopKind::HistoryBegin};
    }

    // The watchpoints that step() and run_until_stop() stop at, replacing
    // the earlier set; false (and nothing set) when the target cannot watch.
    virtual bool set_watchpoints(const std::vector<Watchpoint>& watchpoints) { return watchpoints.empty(); }

    // Resets the board as the reset pin would; the core stops at the reset
    // handler's first instruction.
    virtual void reset() = 0;

    // A `monitor` command of the target's own: its reply, or nullopt for a
    // command it does not have; and those commands, a line each, for
    // `monitor help`.
    virtual std::optional<std::string> monitor(const std::string& command) {
        (void)command;
        return std::nullopt;
    }
    virtual std::string monitor_help() { return {}; }

    // The program's threads. A target that knows none shows one thread, the
    // core itself (kCoreThread). current_thread() is the one the core runs.
    // select_thread() makes register accesses concern another thread until
    // the next step, run or reset (false for a thread that does not exist).
    static constexpr uint32_t kCoreThread = 1;
    virtual std::vector<ThreadInfo> threads() { return {{kCoreThread, {}, {}}}; }
    virtual uint32_t current_thread() { return kCoreThread; }
    virtual bool select_thread(uint32_t id) { return id == kCoreThread; }
};

}  // namespace sim
