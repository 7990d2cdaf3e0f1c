// The GDB server's view of a machine: registers, debugger memory access,
// single steps and runs with breakpoints, all through the machine's own run
// loop so time, devices and the console behave as in a plain run.
#pragma once

#include "host/debug_target.h"
#include "machine/machine.h"

#include <optional>

namespace sim {

class BoardDebugTarget : public DebugTarget {
public:
    BoardDebugTarget(Machine& machine, RunLimits limits) : machine_(machine), limits_(limits) {}

    bool read_register(unsigned regnum, uint32_t& value) override;
    bool write_register(unsigned regnum, uint32_t value) override;
    bool read_memory(uint32_t addr, uint8_t* data, size_t length) override;
    bool write_memory(uint32_t addr, const uint8_t* data, size_t length) override;
    Stop step() override;
    Stop run_until_stop(const std::set<uint32_t>& breakpoints, const std::function<bool()>& poll) override;
    void reset() override;

    // How the program's run ended, once a stop other than a debugger's came
    // back (Exited, BkptInstruction, Lockup).
    const std::optional<RunResult>& result() const { return result_; }

private:
    Stop run(DebugRun& debug);

    Machine& machine_;
    RunLimits limits_;
    std::optional<RunResult> result_;
};

}  // namespace sim
