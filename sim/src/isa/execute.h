// The instruction set's entry point: Cpu::step() calls execute() for each
// instruction it runs.
#pragma once

#include "isa/decoder.h"

namespace sim {
class Cpu;
}

namespace sim::isa {

// Fetches, decodes and executes the instruction at cpu.r[15], with its IT
// condition; advances the PC and ITSTATE unless the instruction branched or
// faulted. Faults are raised through the Cpu services.
void execute(Cpu& cpu);

}  // namespace sim::isa
