// When the firmware halts at its breakpoint after a fault report or a panic,
// a few lines on standard error that save decoding the report by hand: the
// fault class and every set CFSR/HFSR bit in words, where the faulting
// instruction is (function, file:line from the DWARF line table), the
// thread that was running, and the command that opens the fault in GDB.
// The firmware's own report is left exactly as it is.
#pragma once

#include "cpu/cpu.h"
#include "host/kernel_threads.h"
#include "host/loader.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace sim {

class Bus;

class FaultExplainer {
public:
    using ReadMemory = KernelThreads::ReadMemory;

    explicit FaultExplainer(const std::vector<Image>& images);

    // Notes each HardFault entry's frame and running thread, keeping any
    // exception hook already set (and calling it first).
    void attach(Cpu& cpu, ReadMemory read);

    // The console's text: a panic's message is taken from its report.
    void console_byte(uint8_t byte);

    // The explanation of the halt the core is stopped at now; empty when it
    // is not the fault report's or the panic's breakpoint.
    std::string explain(const Cpu& cpu, const ReadMemory& read) const;

    // The CFSR and HFSR bits set, one line each ("UsageFault: division by zero").
    static std::vector<std::string> describe_status(uint32_t cfsr, uint32_t hfsr, uint32_t mmfar, uint32_t bfar);

private:
    struct Entry {
        std::optional<uint32_t> pc;             // the stacked return address, when readable
        std::optional<Cpu::Stacking> stacking;  // how the core stacked its frame
        std::string thread;
        std::optional<unsigned> handler;  // the exception that faulted, from handler mode
    };
    struct Found {
        const Image* image = nullptr;
        const Symbol* symbol = nullptr;
    };
    Found function_at(uint32_t addr) const;
    std::string where(uint32_t pc) const;
    // A failed assertion's line: the panic report prints the return
    // address of the call into the panic; its source line, and that line's
    // text when the source can be read (the assertion's expression).
    std::vector<std::string> assertion_lines() const;
    std::string running_thread(const ReadMemory& read) const;

    std::vector<Image> images_;
    // Looked up at the first fault: a run that never faults reads no DWARF.
    mutable std::optional<KernelThreads> kernel_;
    mutable bool kernel_looked_up_ = false;
    std::optional<Entry> fault_;
    std::string console_tail_;
};

}  // namespace sim
