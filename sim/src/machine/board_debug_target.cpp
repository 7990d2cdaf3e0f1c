// Register numbers follow host/debug_target.h. Debugger writes of the
// special registers go through MSR, so they obey its rules (an unprivileged
// thread cannot change MSP, for instance). A switched-out thread's core
// registers live in its saved context: reads and writes go to that memory;
// its stack pointer is where the frame ends, the system registers the core's.
#include "machine/board_debug_target.h"

#include "machine/exit_status.h"

#include <fmt/core.h>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace sim {

namespace {
// MSR/MRS SYSm numbers.
constexpr unsigned kSysPrimask = 16, kSysBasepri = 17, kSysFaultmask = 19, kSysControl = 20, kSysMsp = 8, kSysPsp = 9;
}  // namespace

bool BoardDebugTarget::read_register(unsigned regnum, uint32_t& value) {
    if (selected_ != 0) {
        auto context = selected_context();
        if (!context) return false;
        if (regnum == gdb_reg::kSp || regnum == gdb_reg::kPsp) {
            value = context->stack_pointer();
            return true;
        }
        if (regnum <= gdb_reg::kPc || regnum == gdb_reg::kXpsr) {
            uint8_t b[4];
            if (!read_memory(context->slot(regnum == gdb_reg::kXpsr ? 16 : regnum), b, 4)) return false;
            value = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
            return true;
        }
    }
    const Cpu& cpu = machine_.cpu();
    switch (regnum) {
    case gdb_reg::kXpsr: value = cpu.xpsr(); return true;
    case gdb_reg::kMsp: value = cpu.sp_main(); return true;
    case gdb_reg::kPsp: value = cpu.sp_process(); return true;
    case gdb_reg::kPrimask: value = cpu.mrs(kSysPrimask); return true;
    case gdb_reg::kBasepri: value = cpu.mrs(kSysBasepri); return true;
    case gdb_reg::kFaultmask: value = cpu.mrs(kSysFaultmask); return true;
    case gdb_reg::kControl: value = cpu.mrs(kSysControl); return true;
    default:
        if (regnum > gdb_reg::kPc) return false;
        value = cpu.r[regnum];
        return true;
    }
}

bool BoardDebugTarget::write_register(unsigned regnum, uint32_t value) {
    if (selected_ != 0) {
        auto context = selected_context();
        if (!context || regnum == gdb_reg::kSp || regnum == gdb_reg::kPsp) return false;
        if (regnum <= gdb_reg::kPc || regnum == gdb_reg::kXpsr) {
            if (regnum == gdb_reg::kPc) value &= ~1u;
            uint8_t b[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
            return machine_.bus().load(context->slot(regnum == gdb_reg::kXpsr ? 16 : regnum), b, 4);
        }
    }
    Cpu& cpu = machine_.cpu();
    switch (regnum) {
    case gdb_reg::kPc: cpu.r[15] = value & ~1u; return true;
    case gdb_reg::kXpsr: cpu.set_xpsr(value); return true;
    case gdb_reg::kMsp: cpu.msr(kSysMsp, 0, value); return true;
    case gdb_reg::kPsp: cpu.msr(kSysPsp, 0, value); return true;
    case gdb_reg::kPrimask: cpu.msr(kSysPrimask, 0, value); return true;
    case gdb_reg::kBasepri: cpu.msr(kSysBasepri, 0, value); return true;
    case gdb_reg::kFaultmask: cpu.msr(kSysFaultmask, 0, value); return true;
    case gdb_reg::kControl: cpu.msr(kSysControl, 0, value); return true;
    default:
        if (regnum > gdb_reg::kLr) return false;
        cpu.r[regnum] = value;
        return true;
    }
}

bool BoardDebugTarget::read_memory(uint32_t addr, uint8_t* data, size_t length) {
    return machine_.bus().debug_read(addr, data, length);
}

bool BoardDebugTarget::write_memory(uint32_t addr, const uint8_t* data, size_t length) {
    forget_threads();
    return machine_.bus().debug_write(addr, data, length);
}

Stop BoardDebugTarget::run(DebugRun& debug) {
    forget_threads();
    selected_ = 0;
    if (result_) return {StopKind::Exited, result_->status};
    debug.attached = true;
    debug.watchpoints = &watchpoints_;
    RunResult result = run_machine(debug);
    switch (debug.stopped) {
    case DebugRun::Stopped::Step: return {StopKind::Step};
    case DebugRun::Stopped::Watchpoint: return {StopKind::Watchpoint, 0, *debug.watch_hit};
    case DebugRun::Stopped::Breakpoint: return {StopKind::Breakpoint};
    case DebugRun::Stopped::Interrupted: return {StopKind::Interrupted};
    case DebugRun::Stopped::No: break;
    }
    // A BKPT or a lockup leaves the board where it is, for the debugger to
    // look at; every other end is the end of the program.
    if (result.status == exit_status::kBreakpoint) {
        if (on_firmware_breakpoint) on_firmware_breakpoint();
        return {StopKind::BkptInstruction};
    }
    if (result.status == exit_status::kLockup) return {StopKind::Lockup};
    result_ = result;
    return {StopKind::Exited, result.status};
}

// Every machine run of a recorded session takes the checkpoints that fall
// due; a checkpoint woken up later comes out of here as Woken.
RunResult BoardDebugTarget::run_machine(DebugRun& debug) {
    if (!checkpoints_) return machine_.run(limits_, &debug);
    debug.checkpoint = [this, &debug] {
        checkpoints_->take(position());
        debug.checkpoint_at = checkpoints_->next_due();
    };
    debug.checkpoint_at = checkpoints_->next_due();
    try {
        return machine_.run(limits_, &debug);
    } catch (const Checkpoints::Woken& w) {
        woken(w.command);
    }
}

// A scan's report, and what a woken checkpoint is told to report: "step",
// "begin", "bp" or "watch <kind> <addr> <length>", then the server's session.
namespace {

std::string watch_report(const Watchpoint& w) {
    return fmt::format("watch {} {:x} {:x}", unsigned(w.kind), w.addr, w.length);
}

Stop stop_from_report(const std::string& report) {
    unsigned kind = 0;
    uint32_t addr = 0, length = 0;
    if (report.starts_with("bp")) return {StopKind::Breakpoint};
    if (report.starts_with("begin")) return {StopKind::HistoryBegin};
    if (std::sscanf(report.c_str(), "watch %u %x %x", &kind, &addr, &length) == 3)
        return {StopKind::Watchpoint, 0, {Watchpoint::Kind(kind), addr, length}};
    return {StopKind::Step};
}

}  // namespace

// What a replay prints was shown when the run first went this way: the
// console (wherever it is) and the board's messages say nothing until the
// replay ends.
class Muted {
public:
    explicit Muted(Machine& machine) : machine_(machine) {
        machine_.mute_console(true);
        std::fflush(stdout);
        std::fflush(stderr);
        out_ = ::dup(1);
        err_ = ::dup(2);
        int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::close(null);
    }
    ~Muted() {
        machine_.mute_console(false);
        std::fflush(stdout);
        std::fflush(stderr);
        ::dup2(out_, 1);
        ::dup2(err_, 2);
        ::close(out_);
        ::close(err_);
    }
    Muted(const Muted&) = delete;
    Muted& operator=(const Muted&) = delete;

private:
    Machine& machine_;
    int out_, err_;
};

void BoardDebugTarget::woken(const Checkpoints::Command& command) {
    forget_threads();
    selected_ = 0;
    std::optional<Muted> muted(std::in_place, machine_);
    const size_t split = command.state.find('\n');
    const std::string report = command.state.substr(0, split);
    const std::string rest = split == std::string::npos ? "" : command.state.substr(split + 1);
    if (command.kind == Checkpoints::Command::Kind::Resume) {
        inputs_->hold_session();
    }
    machine_.replay_inputs();
    if (command.kind == Checkpoints::Command::Kind::Resume) {
        DebugRun debug;
        debug.attached = true;
        debug.until_step = command.target;
        run_machine(debug);
        muted.reset();
        throw SessionMoved{stop_from_report(report), rest};
    }
    // A scan to `target`: the last breakpoint or watchpoint hit before it.
    // Its state: the breakpoints, then the watchpoints, as "b<addr>" and
    // "w<kind>:<addr>:<length>" words.
    std::set<uint32_t> breakpoints;
    std::vector<Watchpoint> watchpoints;
    for (size_t pos = 0; pos < rest.size();) {
        size_t end = rest.find(' ', pos);
        std::string word = rest.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        pos = end == std::string::npos ? rest.size() : end + 1;
        unsigned kind;
        uint32_t addr, length;
        if (std::sscanf(word.c_str(), "b%x", &addr) == 1) breakpoints.insert(addr);
        if (std::sscanf(word.c_str(), "w%u:%x:%x", &kind, &addr, &length) == 3)
            watchpoints.push_back({Watchpoint::Kind(kind), addr, length});
    }
    watchpoints_ = watchpoints;
    // The stretch's breakpoint hits lie before its end (the position itself
    // is not one to go back to), its watchpoint hits up to it: the access of
    // the step that reached the end is the first one going back undoes.
    std::string last = "none";
    // A run never stops at a breakpoint on its first instruction: look here.
    if (breakpoints.count(machine_.cpu().r[15]) && position() < command.target) last = fmt::format("{} bp", position());
    while (position() < command.target) {
        DebugRun debug;
        debug.attached = true;
        debug.breakpoints = &breakpoints;
        debug.watchpoints = &watchpoints_;
        debug.until_step = command.target;
        machine_.run(limits_, &debug);
        if (debug.stopped == DebugRun::Stopped::Breakpoint && position() < command.target)
            last = fmt::format("{} bp", position());
        else if (debug.stopped == DebugRun::Stopped::Watchpoint)
            last = fmt::format("{} {}", position(), watch_report(*debug.watch_hit));
        else if (debug.stopped != DebugRun::Stopped::Watchpoint && debug.stopped != DebugRun::Stopped::Breakpoint)
            break;
    }
    checkpoints_->report_scan(last);
}

Stop BoardDebugTarget::go_back(uint64_t target, const std::string& report, const std::string& session) {
    inputs_->reached(position());
    // A checkpoint that cannot take over is dropped: the next earlier one tries.
    while (auto at = checkpoints_->before(target)) checkpoints_->hand_over(*at, target, report + "\n" + session);
    return {StopKind::ReverseFailed};
}

Stop BoardDebugTarget::reverse_step(const std::string& session) {
    const uint64_t now = position();
    if (now == 0 || !checkpoints_) return {StopKind::HistoryBegin};
    return go_back(now - 1, "step", session);
}

// The latest hit before now, from the newest checkpoint back: each scan
// replays one stretch between checkpoints in a fork of its checkpoint.
Stop BoardDebugTarget::reverse_continue(const std::set<uint32_t>& breakpoints, const std::string& session) {
    const uint64_t now = position();
    if (now == 0 || !checkpoints_) return {StopKind::HistoryBegin};
    std::string points;
    for (uint32_t addr : breakpoints) points += fmt::format("b{:x} ", addr);
    for (const Watchpoint& w : watchpoints_)
        points += fmt::format("w{}:{:x}:{:x} ", unsigned(w.kind), w.addr, w.length);
    uint64_t end = now;
    for (std::optional<uint64_t> at = checkpoints_->before(end); at;) {
        std::optional<std::string> report = checkpoints_->scan(*at, end, "scan\n" + points);
        if (!report) {  // that checkpoint is gone: the one before scans the stretch
            at = checkpoints_->before(end);
            continue;
        }
        uint64_t hit;
        char what[64] = {};
        if (std::sscanf(report->c_str(), "%lu %63[^\n]", &hit, what) == 2 && hit <= now) {
            // GDB steps once more after a watchpoint (back, here) to see the
            // access complete: land right after it, and that step lands on it.
            return go_back(hit, what, session);
        }
        end = *at;
        at = *at == 0 ? std::nullopt : checkpoints_->before(*at - 1);
    }
    return go_back(0, "begin", session);
}

std::optional<std::string> BoardDebugTarget::monitor(const std::string& command) {
    forget_threads();
    return machine_.debugger_command(command);
}

Stop BoardDebugTarget::step() {
    DebugRun debug;
    debug.single_step = true;
    return run(debug);
}

Stop BoardDebugTarget::run_until_stop(const std::set<uint32_t>& breakpoints, const std::function<bool()>& poll) {
    DebugRun debug;
    debug.breakpoints = &breakpoints;
    debug.poll = poll;
    return run(debug);
}

void BoardDebugTarget::reset() {
    forget_threads();
    shown_.clear();
    selected_ = 0;
    result_.reset();
    machine_.reset();
}

bool BoardDebugTarget::set_watchpoints(const std::vector<Watchpoint>& watchpoints) {
    watchpoints_ = watchpoints;
    return true;
}

// --- Threads -------------------------------------------------------------------

void BoardDebugTarget::forget_threads() { listed_.reset(); }

KernelThreads::ReadMemory BoardDebugTarget::memory() {
    return [this](uint32_t addr, uint8_t* data, size_t length) { return machine_.bus().peek(addr, data, length); };
}

const std::vector<KernelThreads::Thread>& BoardDebugTarget::kernel_threads() {
    if (!listed_) {
        listed_.emplace();
        if (kernel_) *listed_ = kernel_->list(memory());
    }
    return *listed_;
}

uint32_t BoardDebugTarget::running_thread() {
    const auto& threads = kernel_threads();
    if (!kernel_) return 0;
    const uint32_t active = kernel_->active(memory());
    for (const auto& thread : threads)
        if (thread.tcb == active) return thread.pid;
    return kernel_->active_pid(memory());
}

uint32_t BoardDebugTarget::current_thread() {
    const uint32_t running = running_thread();
    return running ? running : kCoreThread;
}

std::vector<ThreadInfo> BoardDebugTarget::threads() {
    const uint32_t running = running_thread();
    if (running == 0) return DebugTarget::threads();
    const auto& threads = kernel_threads();
    for (const auto& thread : threads) shown_[thread.pid] = thread.name;
    shown_.try_emplace(running);
    std::vector<ThreadInfo> out;
    for (const auto& [id, name] : shown_) {
        const uint32_t pid = id;  // Debian's clang 14 captures no structured binding
        auto live = std::find_if(threads.begin(), threads.end(), [pid](const auto& t) { return t.pid == pid; });
        if (live != threads.end())
            out.push_back({pid, live->name, live->state()});
        else
            out.push_back({pid, name, pid == running ? "ended, the kernel is switching away" : "ended"});
    }
    return out;
}

bool BoardDebugTarget::select_thread(uint32_t id) {
    for (const ThreadInfo& thread : threads()) {
        if (thread.id != id) continue;
        selected_ = id == current_thread() ? 0 : id;
        return true;
    }
    return false;
}

std::optional<KernelThreads::SavedContext> BoardDebugTarget::selected_context() {
    if (selected_ == 0) return std::nullopt;
    for (const auto& thread : kernel_threads())
        if (thread.pid == selected_) return kernel_->saved_context(memory(), thread);
    return std::nullopt;
}

}  // namespace sim
