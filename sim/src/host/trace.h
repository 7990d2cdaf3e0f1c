// Execution traces in the simulator's fixed line formats: instructions with
// the register file before each one, exceptions, data accesses.
#pragma once

#include "bus/bus.h"
#include "host/disassembler.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <unordered_map>

namespace sim {

class Cpu;

// decode: each instruction's decode-table entry and fields beside the
// disassembly, before it executes.
struct TraceKinds {
    bool insn = false, exc = false, mem = false, decode = false, fp = false;
    bool any() const { return insn || exc || mem || decode || fp; }
};

// Parses "insn,exc,mem,decode,fp" (any subset, in any order); false on an
// unknown name.
bool parse_trace_kinds(const std::string& list, TraceKinds& kinds);

// "SVCall", "IRQ2", ... for exception number `number`.
std::string exception_name(unsigned number);

class Tracer {
public:
    // Writes to `out` (not owned, not closed); instruction bytes are read
    // from `bus` as a debugger would.
    Tracer(const Bus& bus, std::FILE* out);
    ~Tracer();
    Tracer(const Tracer&) = delete;
    Tracer& operator=(const Tracer&) = delete;

    void instruction(const Cpu& cpu);
    // "F S0=... S31=... FPSCR=...": the FP registers before the instruction.
    void fp_registers(const Cpu& cpu);
    void decoded(const Cpu& cpu);
    void exception(const char* what, unsigned number, uint32_t addr);
    void memory(bool write, unsigned size, uint32_t addr, uint32_t value);

    // Prints a free-form note (e.g. an unmodelled peripheral) on the trace.
    void note(const std::string& text);

private:
    struct Decoded {
        uint32_t encoding;
        bool wide;
        std::string text;
    };
    const Decoded& decode(uint32_t pc);

    const Bus& bus_;
    std::FILE* out_;
    Disassembler disassembler_;
    std::unordered_map<uint32_t, Decoded> cache_;
};

}  // namespace sim
