// Register access as the instructions see it: reading the PC gives the
// instruction's address + 4, writing it is a branch of one of the
// architecture's two kinds.
#pragma once

#include "cpu/cpu.h"

#include <cstdint>

namespace sim::isa {

inline uint32_t pc_operand(const Cpu& cpu) { return cpu.r[15] + 4; }

// Align(PC, 4), as literal loads, ADR and the PC-relative ADDs use it.
inline uint32_t pc_aligned(const Cpu& cpu) { return (cpu.r[15] + 4) & ~3u; }

inline uint32_t read_reg(const Cpu& cpu, unsigned n) { return n == 15 ? pc_operand(cpu) : cpu.r[n]; }

// A register write that may name SP: on M-profile SP[1:0] are always zero,
// whatever an ADD, MOV, load or write-back puts there.
inline void write_reg(Cpu& cpu, unsigned d, uint32_t value) { cpu.r[d] = d == 13 ? value & ~3u : value; }

// B, CBZ, ALU results written to the PC: bit 0 is ignored.
inline void branch_to(Cpu& cpu, uint32_t addr) {
    cpu.branch_write_pc(addr);
    cpu.branched = true;
}

// BX, loads into the PC: bit 0 selects the state; may be an exception
// return in Handler mode.
inline void bx_to(Cpu& cpu, uint32_t addr) {
    cpu.bx_write_pc(addr);
    cpu.branched = true;
}

// BLX (register): interworking, never an exception return.
inline void blx_to(Cpu& cpu, uint32_t addr) {
    cpu.blx_write_pc(addr);
    cpu.branched = true;
}

// A result of an ALU instruction: writing the PC is BranchWritePC.
inline void alu_write(Cpu& cpu, unsigned d, uint32_t value) {
    if (d == 15)
        branch_to(cpu, value);
    else
        write_reg(cpu, d, value);
}

// A loaded value: writing the PC is an interworking branch.
inline void load_write(Cpu& cpu, unsigned t, uint32_t value) {
    if (t == 15)
        bx_to(cpu, value);
    else
        write_reg(cpu, t, value);
}

}  // namespace sim::isa
