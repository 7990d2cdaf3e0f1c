// Cycle costs after the Cortex-M4 Technical Reference Manual's instruction
// timings, at zero wait states, and the wait states the board's slow memory
// adds (cpu/memory_timing.h). One table: handlers add these through
// cpu.add_cycles() and never use a bare number.
#pragma once

#include <bit>
#include <cstdint>

namespace sim::isa::timing {

// Pipeline refill after a taken branch or a PC write. The M4 needs 1 to 3
// cycles depending on alignment and width of the target; we take 2, a
// typical word-aligned 32-bit target.
constexpr uint32_t kRefill = 2;

constexpr uint32_t kAlu = 1;           // data processing, shifts, bitfield, saturation, DSP
constexpr uint32_t kMultiply = 1;      // MUL, MLA, MLS, 16-bit and DSP multiplies
constexpr uint32_t kLongMultiply = 1;  // UMULL, SMULL, (U|S)MLAL, UMAAL: single cycle on the M4
constexpr uint32_t kSkipped = 1;       // an instruction whose IT condition failed
constexpr uint32_t kIt = 1;
constexpr uint32_t kBranchNotTaken = 1;
constexpr uint32_t kBranchTaken = 1 + kRefill;  // B, BL, BX, BLX, CBZ/CBNZ taken, ALU write to PC

// Single loads and stores, after the TRM's "Load/store timings":
// - LDR (any size, any addressing) 2 cycles; STR with an immediate offset 1
//   ("always one cycle": its data phase overlaps the next instruction); STR
//   with a register offset 2.
// - A single load or store directly after a single load pipelines and costs
//   1 less, unless its address uses the register the load wrote ("the
//   destination of the first LDR is not used to compute the address for
//   the next instruction").
// - "Nothing can be pipelined after the store", and LDRD/STRD, LDM/STM
//   pipeline with neither neighbour.
// - LDREX and STREX pipeline exactly as LDR.
// - A single load whose address uses a register the instruction just before
//   it computed waits one cycle: the TRM's load timing has no forwarding
//   path from a result to the address. After a load the case is the one
//   above (no pipelining), not a further cycle.
// - An unaligned access adds one cycle per extra transfer: a halfword at an
//   odd address or a word at a halfword address 1, a word at an odd
//   address 2.
constexpr uint32_t kLoad = 2;
constexpr uint32_t kStoreImmediate = 1;
constexpr uint32_t kStoreRegister = 2;
constexpr uint32_t kPipelined = 1;  // what pipelining saves
constexpr uint32_t kAddressInterlock = 1;
constexpr uint32_t unaligned_penalty(uint32_t addr, unsigned size) {
    if (size == 1 || (addr & (size - 1)) == 0) return 0;
    return size == 4 && (addr & 1) ? 2 : 1;
}

// The blocking PC writes, as the TRM itemises them: the load's 2 cycles,
// TBB/TBH's add, and 3 cycles of pipeline reload (LDR PC "at least five
// cycles", TBB/TBH "at least six"), more when the load or fetch waits.
constexpr uint32_t kBlockingReload = 3;
constexpr uint32_t kLoadToPc = kLoad + kBlockingReload;
constexpr uint32_t kTableBranch = kLoad + 1 + kBlockingReload;

// LDM/STM/PUSH/POP and LDRD/STRD: 1 + N, plus the refill when the PC loads.
constexpr uint32_t multiple(unsigned registers, bool loads_pc) { return 1 + registers + (loads_pc ? kRefill : 0); }

// UDIV/SDIV terminate early: 2 cycles to set up, then 3 quotient bits per
// cycle, so the cost grows with the number of significant quotient bits
// (magnitudes of dividend and divisor), 2 to 12. Division by zero and a
// dividend smaller than the divisor take the minimum.
constexpr uint32_t divide(uint32_t dividend_magnitude, uint32_t divisor_magnitude) {
    if (divisor_magnitude == 0 || dividend_magnitude < divisor_magnitude) return 2;
    const unsigned quotient_bits = std::countl_zero(divisor_magnitude) - std::countl_zero(dividend_magnitude) + 1;
    const uint32_t cycles = 2 + (quotient_bits + 2) / 3;
    return cycles > 12 ? 12 : cycles;
}

constexpr uint32_t kBarrier = 1;                       // DMB, DSB (no outstanding transfers modelled)
constexpr uint32_t kInstructionBarrier = 1 + kRefill;  // ISB flushes the pipeline
constexpr uint32_t kSpecialRegister = 1;               // MRS, MSR, CPS
constexpr uint32_t kHint = 1;                          // NOP, YIELD, SEV, WFI/WFE before sleeping
constexpr uint32_t kException = 1;                     // SVC, BKPT, UDF: the instruction itself; entry is the Cpu's

// Memory wait states of the nRF52832 at 64 MHz, as cited from memory of its
// datasheet (v1.4, CPU chapter, table "CPU performance"); no document in
// the tree confirms them (sim/README.md; make bench's flash wait states
// section shows what the kernel figures do at 0-3). Running from
// flash, W_FLASH = 2 wait states with the instruction cache off (the reset
// state of NVMC.ICACHECNF) and W_FLASHCACHE up to 3 with it on (a miss; a
// hit waits for none); W_RAM = 0. A fetched word pays them once; data reads
// of flash bypass the instruction cache. RAM and peripherals add none.
constexpr uint32_t kFlashWaitStates = 2;
constexpr uint32_t kFlashCacheMissWaitStates = 3;
constexpr uint32_t kFlashCacheHitWaitStates = 0;

// The FPU's instructions (single precision).
constexpr uint32_t kFp = 1;             // VADD, VSUB, VMUL, VNMUL, VABS, VNEG, VCMP, VCVT, VMOV, VMRS/VMSR
constexpr uint32_t kFpMultiplyAdd = 3;  // VMLA, VMLS, VNMLA, VNMLS and the fused forms
constexpr uint32_t kFpDivideSqrt = 14;  // VDIV, VSQRT
constexpr uint32_t kFpLoadStore = 2;    // VLDR, VSTR (one word or two)
constexpr uint32_t kFpMoveTwo = 2;      // VMOV of two core registers
// VLDM/VSTM/VPUSH/VPOP: 1 + one per word.
constexpr uint32_t fp_multiple(unsigned words) { return 1 + words; }

}  // namespace sim::isa::timing
