// Branches: conditional and unconditional B, BL, BX, BLX (register),
// CBZ/CBNZ, the table branches TBB/TBH, and IT, which makes the following
// instructions conditional.
#include "isa/alu.h"
#include "isa/handlers.h"
#include "isa/registers.h"
#include "isa/timing.h"

#include <bit>

namespace sim::isa {
using enum Result;

namespace {

void take_branch(Cpu& cpu, uint32_t target) {
    branch_to(cpu, target);
    cpu.add_cycles(timing::kBranchTaken);
}

// The 25-bit offset of B.W and BL: I1 = NOT(J1 XOR S), I2 = NOT(J2 XOR S).
int32_t wide_branch_offset(uint32_t insn) {
    const uint32_t s = bit<26>(insn), j1 = bit<13>(insn), j2 = bit<11>(insn);
    const uint32_t i1 = !(j1 ^ s), i2 = !(j2 ^ s);
    const uint32_t imm = (s << 24) | (i1 << 23) | (i2 << 22) | (bits<25, 16>(insn) << 12) | (bits<10, 0>(insn) << 1);
    return sign_extend(imm, 25);
}

}  // namespace

Result t16_b_cond(Cpu& cpu, uint32_t insn) {
    if (in_it_block(cpu))
        return Undefined;
    if (!condition_passed(cpu, bits<11, 8>(insn))) {
        cpu.add_cycles(timing::kBranchNotTaken);
        return Ok;
    }
    take_branch(cpu, pc_operand(cpu) + sign_extend(bits<7, 0>(insn) << 1, 9));
    return Ok;
}

Result t16_b(Cpu& cpu, uint32_t insn) {
    if (!last_in_it_block_or_outside(cpu))
        return Undefined;
    take_branch(cpu, pc_operand(cpu) + sign_extend(bits<10, 0>(insn) << 1, 12));
    return Ok;
}

Result t16_bx(Cpu& cpu, uint32_t insn) {
    if (!last_in_it_block_or_outside(cpu))
        return Undefined;
    bx_to(cpu, read_reg(cpu, bits<6, 3>(insn)));
    cpu.add_cycles(timing::kBranchTaken);
    return Ok;
}

Result t16_blx(Cpu& cpu, uint32_t insn) {
    const unsigned m = bits<6, 3>(insn);
    if (m == 15 || !last_in_it_block_or_outside(cpu))
        return Undefined;
    const uint32_t target = cpu.r[m];
    cpu.r[14] = (cpu.r[15] + 2) | 1;
    blx_to(cpu, target);
    cpu.add_cycles(timing::kBranchTaken);
    return Ok;
}

Result t16_cbz(Cpu& cpu, uint32_t insn) {
    if (in_it_block(cpu))
        return Undefined;
    const bool nonzero = bit<11>(insn);
    if ((cpu.r[bits<2, 0>(insn)] != 0) != nonzero) {
        cpu.add_cycles(timing::kBranchNotTaken);
        return Ok;
    }
    take_branch(cpu, pc_operand(cpu) + ((bit<9>(insn) << 6) | (bits<7, 3>(insn) << 1)));
    return Ok;
}

// IT loads ITSTATE with firstcond:mask; the executor leaves it alone after
// this instruction. AL blocks may hold only one instruction.
Result t16_it(Cpu& cpu, uint32_t insn) {
    const unsigned firstcond = bits<7, 4>(insn), mask = bits<3, 0>(insn);
    if (firstcond == 0xF || (firstcond == 0xE && std::popcount(mask) != 1) || in_it_block(cpu))
        return Undefined;
    cpu.itstate = static_cast<uint8_t>(insn & 0xFF);
    cpu.add_cycles(timing::kIt);
    return Ok;
}

Result t32_b_cond(Cpu& cpu, uint32_t insn) {
    const unsigned cond = bits<25, 22>(insn);
    if (in_it_block(cpu) || (cond >> 1) == 0b111)
        return Undefined;
    if (!condition_passed(cpu, cond)) {
        cpu.add_cycles(timing::kBranchNotTaken);
        return Ok;
    }
    const uint32_t imm = (bit<26>(insn) << 20) | (bit<11>(insn) << 19) | (bit<13>(insn) << 18) |
                         (bits<21, 16>(insn) << 12) | (bits<10, 0>(insn) << 1);
    take_branch(cpu, pc_operand(cpu) + sign_extend(imm, 21));
    return Ok;
}

Result t32_b(Cpu& cpu, uint32_t insn) {
    if (!last_in_it_block_or_outside(cpu))
        return Undefined;
    take_branch(cpu, pc_operand(cpu) + wide_branch_offset(insn));
    return Ok;
}

Result t32_bl(Cpu& cpu, uint32_t insn) {
    if (!last_in_it_block_or_outside(cpu))
        return Undefined;
    cpu.r[14] = pc_operand(cpu) | 1;
    take_branch(cpu, pc_operand(cpu) + wide_branch_offset(insn));
    return Ok;
}

// TBB, TBH: forward branch by twice the table entry at Rn + Rm (bytes) or
// Rn + 2 * Rm (halfwords); Rn may be the PC.
Result t32_table_branch(Cpu& cpu, uint32_t insn) {
    const unsigned n = bits<19, 16>(insn), m = bits<3, 0>(insn);
    if (n == 13 || bad_reg(m) || !last_in_it_block_or_outside(cpu))
        return Undefined;
    const bool halfwords = bit<4>(insn);
    const uint32_t addr = read_reg(cpu, n) + (halfwords ? cpu.r[m] * 2 : cpu.r[m]);
    uint32_t entry_value;
    if (!cpu.read(addr, halfwords ? 2 : 1, entry_value))
        return Fault;
    branch_to(cpu, pc_operand(cpu) + entry_value * 2);
    cpu.add_cycles(timing::kTableBranch);
    return Ok;
}

}  // namespace sim::isa
