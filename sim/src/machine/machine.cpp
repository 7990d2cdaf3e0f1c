// The run loop. The core runs by itself (Cpu::run) until the next event or
// the one check point (limits, stop requests from device hooks, host
// service); everything else happens when an event is due or the core
// sleeps. A debugger's run steps one instruction at a time instead. Nothing here depends on host time except the statistics' host time.
#include "machine/machine.h"

#include "machine/exit_status.h"

#include <fmt/core.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace sim {

void write_to_stdout(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

Machine::Machine(std::string name, Clock clock, MachineOptions options)
    : options_(std::move(options)), name_(std::move(name)), clock_(clock), cpu_(bus_, events_) {
    cpu_.on_breakpoint = [this](Cpu&, uint8_t imm) { return breakpoint(imm); };
}

void Machine::load(const std::vector<Image>& images) {
    // Check all before writing any: a bad image leaves the board untouched.
    for (const Image& image : images) check_image_fits(bus_, image);
    for (const Image& image : images) load_image(bus_, image);
    loaded();
    reset();
}

void Machine::reset() {
    stop_.reset();
    bus_.reset_devices();
    cpu_.reset();
}

void Machine::dump(std::string& out) const {
    cpu_.dump(out);
    bus_.dump_devices(out);
}

Halt Machine::breakpoint(uint8_t imm) {
    last_bkpt_ = imm;
    if (debugger_attached_) return Halt::Breakpoint;
    switch (options_.on_bkpt) {
    case MachineOptions::OnBkpt::Continue: return Halt::None;
    case MachineOptions::OnBkpt::Fault: cpu_.breakpoint_without_debugger(); return Halt::None;
    case MachineOptions::OnBkpt::Halt: break;
    }
    return Halt::Breakpoint;
}

void Machine::request_stop(int status, std::string reason) {
    if (!stop_) stop_ = RunResult{status, std::move(reason)};
    check_at_ = 0;
}

RunResult Machine::stop(Halt halt) {
    const uint32_t pc = cpu_.r[15];
    switch (halt) {
    case Halt::Exit:
        if (stop_) return *stop_;
        return {exit_status::kClean, "the program ended"};
    case Halt::Breakpoint:
        return {exit_status::kBreakpoint, fmt::format("breakpoint: BKPT #{:#04x} at {:#010x}", last_bkpt_, pc)};
    case Halt::DebugState:
    case Halt::Debugger: return {exit_status::kBreakpoint, fmt::format("halted for the debugger at {:#010x}", pc)};
    case Halt::Lockup: return {exit_status::kLockup, fmt::format("lockup: the core stopped at {:#010x}", pc)};
    case Halt::None:
    case Halt::SystemReset:
    case Halt::CoreReset: break;
    }
    return {exit_status::kClean, "stopped"};
}

RunResult limit_result(const RunLimits& limits, uint64_t now, const Clock& clock) {
    if (limits.max_cycles && now >= *limits.max_cycles)
        return {exit_status::kCycleLimit, fmt::format("cycle limit reached: {} cycles", now)};
    return {exit_status::kTimeLimit, fmt::format("time limit reached: {:.6f} s of simulated time", clock.seconds(now))};
}

RunResult Machine::limit_reached(const RunLimits& limits) {
    if (cpu_.cycles() >= pause_at_) return {kPaused, {}};
    return limit_result(limits, cpu_.cycles(), clock_);
}

template <bool kDebug>
RunResult Machine::loop(const RunLimits& limits, DebugRun* debug) {
    const uint64_t limit =
        std::min({limits.max_cycles.value_or(kNever), limits.timeout_cycles.value_or(kNever), pause_at_});
    auto next_check = [&](uint64_t now) {
        uint64_t interval = service_interval();
        return std::min(limit, interval == kNever ? kNever : now + interval);
    };
    check_at_ = stop_ ? 0 : next_check(cpu_.cycles());

    // Debug runs only: compiled out of the plain loop.
    const uint64_t steps_at_start = debug_steps_;
    uint64_t poll_at = cpu_.instructions() + DebugRun::kPollInstructions;
    bool first = true;
    auto debug_stop = [&](DebugRun::Stopped why) {
        debug->stopped = why;
        return RunResult{exit_status::kBreakpoint, "stopped for the debugger"};
    };
    auto polled_stop = [&] { return debug->poll && debug->poll(); };
    // Watchpoints look at every data access, through the memory hook (which
    // also keeps the core off its fast memory paths) only while any is set.
    struct WatchHook {
        Cpu& cpu;
        std::function<void(bool, unsigned, uint32_t, uint32_t)> previous;
        bool installed = false;
        ~WatchHook() {
            if (installed) cpu.on_memory = std::move(previous);
        }
    } watch_hook{cpu_, {}};
    if constexpr (kDebug) {
        if (debug->watchpoints && !debug->watchpoints->empty()) {
            watch_hook.previous = cpu_.on_memory;
            watch_hook.installed = true;
            cpu_.on_memory = [debug, &previous = watch_hook.previous](bool write, unsigned size, uint32_t addr,
                                                                      uint32_t value) {
                if (previous) previous(write, size, addr, value);
                if (debug->watch_hit) return;
                for (const Watchpoint& w : *debug->watchpoints)
                    if (w.triggered_by(write, addr, size)) {
                        debug->watch_hit = w;
                        break;
                    }
            };
        }
    }

    // A position's state is the board's once the step that reached it and
    // its cycle's events are done: where a run stops or takes a checkpoint,
    // so that a run resumed from either goes on exactly as one that did not.
    if constexpr (kDebug) {
        if (debug->until_step && debug_steps_ >= *debug->until_step) return debug_stop(DebugRun::Stopped::Step);
        if (debug_steps_ >= debug->checkpoint_at) debug->checkpoint();
    }
    for (;;) {
        if constexpr (kDebug) {
            if (!first && !cpu_.sleeping() && debug->breakpoints && debug->breakpoints->count(cpu_.r[15]))
                return debug_stop(DebugRun::Stopped::Breakpoint);
            first = false;
        }
        // A plain run lets the core go on by itself until the next event or check.
        const uint64_t counted = kDebug ? cpu_.instructions() + cpu_.exceptions_taken() : 0;
        if (Halt halt = kDebug ? cpu_.step() : cpu_.run(check_at_); halt != Halt::None) {
            if (halt == Halt::DebugState || halt == Halt::Lockup) {
                // The debug port serves the debugger until it resumes the core
                // (or asks for a reset); no time passes meanwhile.
                if (!serve_halted_core()) return stop(halt);
                if (stop_) return *stop_;
                continue;
            }
            if (halt == Halt::CoreReset) {
                cpu_.reset();
                continue;
            }
            if (halt != Halt::SystemReset) return stop(halt);
            reset();  // AIRCR.SYSRESETREQ: time goes on, the board starts over
            continue;
        }
        if constexpr (kDebug) {
            const bool stepped = cpu_.instructions() + cpu_.exceptions_taken() != counted;
            if (stepped) ++debug_steps_;
            events_.advance_to(cpu_.cycles());
            if (cpu_.cycles() >= events_.next_due()) events_.run_due();
            if (stepped) replay_inputs();
            if (debug->watch_hit) return debug_stop(DebugRun::Stopped::Watchpoint);
            if (debug->single_step && debug_steps_ != steps_at_start) return debug_stop(DebugRun::Stopped::Step);
            if (debug->until_step && debug_steps_ >= *debug->until_step) return debug_stop(DebugRun::Stopped::Step);
            if (debug_steps_ >= debug->checkpoint_at) debug->checkpoint();
            if (cpu_.instructions() >= poll_at) {
                poll_at = cpu_.instructions() + DebugRun::kPollInstructions;
                if (polled_stop()) return debug_stop(DebugRun::Stopped::Interrupted);
            }
        }
        uint64_t now = cpu_.cycles();
        events_.advance_to(now);
        if (now >= events_.next_due()) events_.run_due();
        if (now >= check_at_) {
            if (stop_) return *stop_;
            if (now >= limit) return limit_reached(limits);
            service(false);
            if (stop_) return *stop_;
            check_at_ = next_check(now);
        }
        if (!cpu_.sleeping()) continue;

        // Asleep: nothing happens until the next event, so jump to it. The
        // core then gets a step to wake (or to stay asleep).
        if constexpr (kDebug) {
            if (polled_stop()) return debug_stop(DebugRun::Stopped::Interrupted);
        }
        uint64_t next = events_.next_due();
        if (next == kNever) {
            if (idle()) return idle_end();
            service(true);
            if (stop_) return *stop_;
            continue;
        }
        // Not past the next check either: host service (the keyboard) may
        // keep the board to the wall clock. check_at_ is at most the limit.
        uint64_t target = std::min(next, check_at_);
        if (target > now) {
            stats_.asleep_cycles += target - now;
            cpu_.add_cycles(target - now);
            events_.advance_to(target);
            events_.run_due();
        }
        if (stop_) return *stop_;
        if (target >= limit) return limit_reached(limits);
    }
}

// Asleep for good, unless the board is one of several: then it waits for
// the pause, as another board's packet may wake it.
RunResult Machine::idle_end() {
    if (pause_at_ == kNever) return {exit_status::kClean, "idle: the core sleeps and nothing is left to wake it"};
    idle_at_pause_ = true;
    const uint64_t now = cpu_.cycles();
    if (pause_at_ > now) {
        stats_.asleep_cycles += pause_at_ - now;
        cpu_.add_cycles(pause_at_ - now);
        events_.advance_to(pause_at_);
    }
    return {kPaused, {}};
}

std::optional<RunResult> Machine::run_until(uint64_t pause) {
    pause_at_ = pause;
    idle_at_pause_ = false;
    RunResult result = loop<false>(RunLimits{}, nullptr);
    pause_at_ = kNever;
    if (result.status == kPaused) return std::nullopt;
    return result;
}

RunResult Machine::finish(RunResult result) {
    conclude(result);
    stats_.instructions = cpu_.instructions();
    stats_.cycles = cpu_.cycles();
    stats_.exceptions = cpu_.exceptions_taken();
    return result;
}

RunResult Machine::run(const RunLimits& limits, DebugRun* debug) {
    const auto host_start = std::chrono::steady_clock::now();
    debugger_attached_ = debug && debug->attached;
    if (debug) {
        debug->stopped = DebugRun::Stopped::No;
        debug->watch_hit.reset();
    }
    RunResult result = debug ? loop<true>(limits, debug) : loop<false>(limits, nullptr);
    if (!debug || debug->stopped == DebugRun::Stopped::No) conclude(result);
    debugger_attached_ = false;
    stats_.instructions = cpu_.instructions();
    stats_.cycles = cpu_.cycles();
    stats_.exceptions = cpu_.exceptions_taken();
    stats_.host_seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - host_start).count();
    return result;
}

}  // namespace sim
