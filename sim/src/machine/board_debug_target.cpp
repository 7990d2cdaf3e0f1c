// Register numbers follow host/debug_target.h. Debugger writes of the
// special registers go through MSR, so they obey its rules (an unprivileged
// thread cannot change MSP, for instance).
#include "machine/board_debug_target.h"

#include "machine/exit_status.h"

namespace sim {

namespace {
// MSR/MRS SYSm numbers.
constexpr unsigned kSysPrimask = 16, kSysBasepri = 17, kSysFaultmask = 19, kSysControl = 20, kSysMsp = 8,
                   kSysPsp = 9;
}  // namespace

bool BoardDebugTarget::read_register(unsigned regnum, uint32_t& value) {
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
    return machine_.bus().peek(addr, data, length);
}

bool BoardDebugTarget::write_memory(uint32_t addr, const uint8_t* data, size_t length) {
    return machine_.bus().load(addr, data, length);
}

Stop BoardDebugTarget::run(DebugRun& debug) {
    if (result_) return {StopKind::Exited, result_->status};
    debug.attached = true;
    RunResult result = machine_.run(limits_, &debug);
    switch (debug.stopped) {
    case DebugRun::Stopped::Step: return {StopKind::Step};
    case DebugRun::Stopped::Breakpoint: return {StopKind::Breakpoint};
    case DebugRun::Stopped::Interrupted: return {StopKind::Interrupted};
    case DebugRun::Stopped::No: break;
    }
    // A BKPT or a lockup leaves the board where it is, for the debugger to
    // look at; every other end is the end of the program.
    if (result.status == exit_status::kBreakpoint) return {StopKind::BkptInstruction};
    if (result.status == exit_status::kLockup) return {StopKind::Lockup};
    result_ = result;
    return {StopKind::Exited, result.status};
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
    result_.reset();
    machine_.reset();
}

}  // namespace sim
