// Cycle costs after the Cortex-M4 Technical Reference Manual's instruction
// timings, at zero wait states. One table: handlers add these through
// cpu.add_cycles() and never use a bare number.
#pragma once

#include <bit>
#include <cstdint>

namespace sim::isa::timing {

// Pipeline refill after a taken branch or a PC write. The M4 needs 1 to 3
// cycles depending on alignment and width of the target; we take 2, a
// typical word-aligned 32-bit target.
constexpr uint32_t kRefill = 2;

constexpr uint32_t kAlu = 1;            // data processing, shifts, bitfield, saturation, DSP
constexpr uint32_t kMultiply = 1;       // MUL, MLA, MLS, 16-bit and DSP multiplies
constexpr uint32_t kLongMultiply = 1;   // UMULL, SMULL, (U|S)MLAL, UMAAL: single cycle on the M4
constexpr uint32_t kSkipped = 1;        // an instruction whose IT condition failed
constexpr uint32_t kIt = 1;
constexpr uint32_t kBranchNotTaken = 1;
constexpr uint32_t kBranchTaken = 1 + kRefill;  // B, BL, BX, BLX, CBZ/CBNZ taken, ALU write to PC
constexpr uint32_t kTableBranch = 2 + 2 + kRefill;  // TBB/TBH: table load, then the branch

// Single loads take 2 cycles; a load that directly follows another single
// load or store pipelines its address phase and costs 1 less. Single stores
// go through the write buffer in 1 cycle.
constexpr uint32_t kLoad = 2;
constexpr uint32_t kLoadPipelined = 1;
constexpr uint32_t kStore = 1;
constexpr uint32_t kLoadToPc = kLoad + 1 + kRefill;  // LDR PC: at least 5 on real parts
constexpr uint32_t kExclusive = 2;                   // LDREX, STREX

// LDM/STM/PUSH/POP and LDRD/STRD: 1 + N, plus the refill when the PC loads.
constexpr uint32_t multiple(unsigned registers, bool loads_pc) {
    return 1 + registers + (loads_pc ? kRefill : 0);
}

// UDIV/SDIV terminate early: 2 cycles to set up, then 3 quotient bits per
// cycle, so the cost grows with the number of significant quotient bits
// (magnitudes of dividend and divisor), 2 to 12. Division by zero and a
// dividend smaller than the divisor take the minimum.
constexpr uint32_t divide(uint32_t dividend_magnitude, uint32_t divisor_magnitude) {
    if (divisor_magnitude == 0 || dividend_magnitude < divisor_magnitude)
        return 2;
    const unsigned quotient_bits = std::countl_zero(divisor_magnitude) - std::countl_zero(dividend_magnitude) + 1;
    const uint32_t cycles = 2 + (quotient_bits + 2) / 3;
    return cycles > 12 ? 12 : cycles;
}

constexpr uint32_t kBarrier = 1;                 // DMB, DSB (no outstanding transfers modelled)
constexpr uint32_t kInstructionBarrier = 1 + kRefill;  // ISB flushes the pipeline
constexpr uint32_t kSpecialRegister = 1;         // MRS, MSR, CPS
constexpr uint32_t kHint = 1;                    // NOP, YIELD, SEV, WFI/WFE before sleeping
constexpr uint32_t kException = 1;               // SVC, BKPT, UDF: the instruction itself; entry is the Cpu's

}  // namespace sim::isa::timing
