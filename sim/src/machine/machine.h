// A board: bus, event queue and processor, and the run loop that steps the
// core, runs device events as their cycle comes and lets a sleeping core
// jump to the next event. Concrete boards map their memory and devices.
#pragma once

#include "bus/bus.h"
#include "cpu/cpu.h"
#include "host/debug_target.h"
#include "host/input_log.h"
#include "host/loader.h"
#include "time/clock.h"
#include "time/event_queue.h"

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

class Radio;

// Writes and flushes, so console text and diagnostics keep their order.
void write_to_stdout(std::string_view text);

// What every board takes; a board's own options are its Options class
// (machine/board_types.h).
struct MachineOptions {
    // --on-bkpt: stop at a BKPT as a probe does, run on past it, or take it
    // as a chip with no debugger attached (DebugMonitor or HardFault).
    enum class OnBkpt : uint8_t { Halt, Continue, Fault };
    OnBkpt on_bkpt = OnBkpt::Halt;
    std::function<void(const std::string&)> warning;  // unmodelled hardware touched (once each)
    // Observers of the board's signals, where it has them (nrf52dk): every
    // byte the console sends (tx) or receives, when its frame ends and how
    // long the frame took; the port's pin levels (bit n = P0.n) at start and
    // on every change.
    std::function<void(bool tx, uint8_t byte, uint64_t end_cycle, uint64_t frame_cycles)> on_console_byte;
    std::function<void(uint32_t levels, uint64_t cycle)> on_pins;
    // --reverse: where the board records what it receives from outside.
    InputLog* input_log = nullptr;
    // Where the console's piped input comes from and its output goes:
    // standard input and output unless set (a run of several boards).
    std::FILE* console_input = stdin;
    std::function<void(std::string_view)> console_output;
    // Which board of several in one run (from 0): its chip's factory
    // identity differs by it (0 is a single board's).
    uint32_t board_index = 0;
};

struct RunLimits {
    std::optional<uint64_t> max_cycles;      // --max-cycles
    std::optional<uint64_t> timeout_cycles;  // --timeout, converted with the machine's clock
};

struct RunResult {
    int status;          // the process exit status (machine/exit_status.h)
    std::string reason;  // one line, no newline
};

// A run stopped at cycle `now` by --max-cycles or --timeout.
RunResult limit_result(const RunLimits& limits, uint64_t now, const Clock& clock);

// A run under control of a debugger (or of a server waiting for one). The
// run stops early, with `stopped` saying why: before executing an
// instruction at a breakpoint address (never the run's first), after one
// instruction or exception entry with single_step, or when poll(), called
// about every kPollInstructions instructions and on each wake-up from
// sleep, returns true; or right after an instruction whose data access
// triggered one of `watchpoints` (`watch_hit` says which). With `attached`,
// a BKPT halts for the debugger whatever --on-bkpt says.
//
// A stop after a step comes once the events of that step's last cycle have
// run, before a sleeping core's jump to the next event: where a run that
// did not stop passes too, so stepping never changes what the board does.
// Debug runs count their steps (Machine::debug_steps): one per instruction
// or exception entry, the positions reverse execution goes back to.
struct DebugRun {
    static constexpr uint64_t kPollInstructions = 10000;
    enum class Stopped : uint8_t { No, Step, Breakpoint, Watchpoint, Interrupted };

    const std::set<uint32_t>* breakpoints = nullptr;
    const std::vector<Watchpoint>* watchpoints = nullptr;
    std::optional<Watchpoint> watch_hit;
    // Reverse execution: stop (Step) once debug_steps() reaches this; call
    // checkpoint() when it reaches checkpoint_at (which it moves).
    std::optional<uint64_t> until_step;
    uint64_t checkpoint_at = ~uint64_t{0};
    std::function<void()> checkpoint;
    std::function<bool()> poll;
    bool single_step = false;
    bool attached = false;
    Stopped stopped = Stopped::No;
};

struct RunStats {
    uint64_t instructions = 0, cycles = 0, exceptions = 0, asleep_cycles = 0;
    double host_seconds = 0;
};

class Machine {
public:
    virtual ~Machine() = default;
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    const std::string& name() const { return name_; }
    const Clock& clock() const { return clock_; }
    Bus& bus() { return bus_; }
    EventQueue& events() { return events_; }
    Cpu& cpu() { return cpu_; }
    const Cpu& cpu() const { return cpu_; }

    // Loads every image (all are checked before any byte is written), then
    // resets. Throws LoadError.
    void load(const std::vector<Image>& images);
    // Devices to their reset values (each cancels its own events), then the
    // core as the processor does.
    virtual void reset();

    // Runs until an exit condition and says which; with `debug`, possibly
    // only until the debugger's stop (debug->stopped, the result is then
    // meaningless). A run can be resumed by calling run again.
    RunResult run(const RunLimits& limits, DebugRun* debug = nullptr);
    const RunStats& stats() const { return stats_; }
    // A run of several boards, made of slices: runs as run() does until the
    // cycle count reaches `pause` (or passes it by the instruction that
    // crosses it) and returns nullopt, or returns the exit condition met
    // before. A board idle before `pause` sleeps until then (idle() says
    // so), as another board may still wake it. finish() ends such a run:
    // the board's last word on `result`, and the statistics.
    std::optional<RunResult> run_until(uint64_t pause);
    bool idle_at_pause() const { return idle_at_pause_; }
    uint64_t next_event() const { return events_.next_due(); }
    RunResult finish(RunResult result);
    // The board's radio, where it has one on the air; nullptr otherwise.
    virtual Radio* radio() { return nullptr; }
    // The steps debug runs have made so far (see DebugRun).
    uint64_t debug_steps() const { return debug_steps_; }

    // Appends the core's and every device's state (--dump-state).
    virtual void dump(std::string& out) const;
    // Drops (true) or shows again the console's output, for replays.
    virtual void mute_console(bool muted) { (void)muted; }
    // Schedules the recorded input taken up to the current debug step
    // (MachineOptions::input_log): after every debug step, and when a
    // checkpoint wakes.
    virtual void replay_inputs() {}
    // A debugger's `monitor` command for the board (acting on its inputs,
    // showing its outputs): the reply, or nullopt for a command the board
    // does not have. The board is stopped.
    virtual std::optional<std::string> debugger_command(std::string_view command) {
        (void)command;
        return std::nullopt;
    }
    // Those commands, a line each, for `monitor help`.
    virtual std::string debugger_commands_help() const { return {}; }
    // The peripheral on external interrupt line `irq` ("RTC1"), empty where
    // the board does not say.
    virtual std::string interrupt_name(unsigned irq) const {
        (void)irq;
        return {};
    }
    // Appends board-specific lines to the --stats report.
    virtual void describe_stats(std::string& out) const { (void)out; }

protected:
    Machine(std::string name, Clock clock, MachineOptions options);

    // After the images are in memory, before the reset: the board's own say
    // over its memory (a flash kept in a file). May throw LoadError.
    virtual void loaded() {}
    // BKPT: the board's answer (semihosting on mps2-an386). The default halts
    // or continues as the options say.
    virtual Halt breakpoint(uint8_t imm);
    // Asleep with no event queued: true when nothing outside can wake the
    // core any more (the run then ends cleanly).
    virtual bool idle() { return true; }
    // The core is in debug state: serve the debugger until it resumes the
    // core or a reset is requested, then return true; false when nothing
    // can (the run then ends as halted for the debugger).
    virtual bool serve_halted_core() { return false; }
    // Host work between instructions (the interactive console): called every
    // service_interval() cycles, and with `waiting` while the core sleeps
    // with nothing queued and the board is not idle.
    virtual void service(bool waiting) { (void)waiting; }
    virtual uint64_t service_interval() const { return kNever; }
    // The board's last word on how a run ended (not called for a debugger's
    // stop): it may turn a clean end into a failure.
    virtual void conclude(RunResult& result) { (void)result; }

    // Ends the run with this status and reason once the current instruction
    // or event is done; callable from device hooks. The first request wins.
    void request_stop(int status, std::string reason);

    static constexpr uint64_t kNever = ~uint64_t{0};
    const MachineOptions options_;

private:
    RunResult stop(Halt halt);
    RunResult limit_reached(const RunLimits& limits);
    RunResult idle_end();
    // run_until's pause, which ends a loop with kPaused.
    static constexpr int kPaused = -1;
    template <bool kDebug>
    RunResult loop(const RunLimits& limits, DebugRun* debug);

    std::string name_;
    Clock clock_;
    Bus bus_;
    EventQueue events_;
    Cpu cpu_;
    RunStats stats_;
    std::optional<RunResult> stop_;
    uint64_t check_at_ = 0;  // the next cycle at which the loop looks beyond the core
    uint64_t debug_steps_ = 0;
    uint64_t pause_at_ = kNever;
    bool idle_at_pause_ = false;
    uint8_t last_bkpt_ = 0;
    bool debugger_attached_ = false;
};

}  // namespace sim
