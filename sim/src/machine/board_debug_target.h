// The GDB server's view of a machine: registers, debugger memory access,
// single steps and runs with breakpoints, all through the machine's own run
// loop so time, devices and the console behave as in a plain run. With the
// kernel's symbols, every kernel thread is a debugger thread.
#pragma once

#include "host/checkpoints.h"
#include "host/debug_target.h"
#include "host/input_log.h"
#include "host/kernel_threads.h"
#include "machine/machine.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace sim {

class BoardDebugTarget : public DebugTarget {
public:
    BoardDebugTarget(Machine& machine, RunLimits limits, std::optional<KernelThreads> kernel = std::nullopt)
        : machine_(machine), limits_(limits), kernel_(std::move(kernel)) {}

    bool read_register(unsigned regnum, uint32_t& value) override;
    bool write_register(unsigned regnum, uint32_t value) override;
    bool read_memory(uint32_t addr, uint8_t* data, size_t length) override;
    bool write_memory(uint32_t addr, const uint8_t* data, size_t length) override;
    Stop step() override;
    Stop run_until_stop(const std::set<uint32_t>& breakpoints, const std::function<bool()>& poll) override;
    void reset() override;
    bool set_watchpoints(const std::vector<Watchpoint>& watchpoints) override;
    bool can_reverse() override { return checkpoints_ != nullptr; }
    Stop reverse_step(const std::string& session) override;
    Stop reverse_continue(const std::set<uint32_t>& breakpoints, const std::string& session) override;

    // Records the run in `checkpoints` for reverse execution, with the
    // board's input from outside in `inputs`.
    void enable_reverse(Checkpoints& checkpoints, InputLog& inputs) {
        checkpoints_ = &checkpoints;
        inputs_ = &inputs;
    }
    std::optional<std::string> monitor(const std::string& command) override;
    std::string monitor_help() override { return machine_.debugger_commands_help(); }
    std::vector<ThreadInfo> threads() override;
    uint32_t current_thread() override;
    bool select_thread(uint32_t id) override;

    // How the program's run ended, once a stop other than a debugger's came
    // back (Exited, BkptInstruction, Lockup).
    const std::optional<RunResult>& result() const { return result_; }
    // Called when the firmware's own BKPT stops the board for the debugger.
    std::function<void()> on_firmware_breakpoint;

private:
    Stop run(DebugRun& debug);
    RunResult run_machine(DebugRun& debug);
    // In a checkpoint woken up: replay as told, then hand the session on
    // (SessionMoved) or report a scan. Never returns.
    [[noreturn]] void woken(const Checkpoints::Command& command);
    // Where the board is in its run: the debug runs' step count.
    uint64_t position() const { return machine_.debug_steps(); }
    // Replays from the latest checkpoint that can, to `target` with
    // `report` as the stop; returns only when none could.
    Stop go_back(uint64_t target, const std::string& report, const std::string& session);
    // The board moved or its memory changed: the thread list is stale.
    void forget_threads();
    // The thread the core runs or, while none is active (one has ended, the
    // switch has not chosen the next), the one it ran last; 0 before
    // threading starts.
    uint32_t running_thread();
    KernelThreads::ReadMemory memory();
    const std::vector<KernelThreads::Thread>& kernel_threads();
    // The saved context of the selected thread; nullopt when the core's own
    // registers are meant.
    std::optional<KernelThreads::SavedContext> selected_context();

    Machine& machine_;
    RunLimits limits_;
    std::optional<RunResult> result_;
    std::optional<KernelThreads> kernel_;
    std::vector<Watchpoint> watchpoints_;
    Checkpoints* checkpoints_ = nullptr;
    InputLog* inputs_ = nullptr;
    std::optional<std::vector<KernelThreads::Thread>> listed_;
    // Every thread identifier shown since threading started, with the
    // thread's last name: GDB numbers threads in the order it first sees
    // them and never reuses a number, so a slot once shown stays listed (as
    // ended) and a new thread in it keeps GDB's number, the kernel's.
    std::map<uint32_t, std::string> shown_;
    uint32_t selected_ = 0;  // 0: the current thread
};

}  // namespace sim
