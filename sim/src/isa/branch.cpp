// Branches: conditional and unconditional B, BL, BX, BLX (register),
// CBZ/CBNZ, the table branches TBB/TBH, and IT, which makes the following
// instructions conditional.
#include "isa/alu.h"
#include "isa/handlers.h"
#include "isa/registers.h"
#include "isa/specialise.h"
#include "isa/timing.h"

#include <bit>

namespace sim::isa {
using enum Result;

namespace {

void take_branch(Cpu& cpu, uint32_t target) {
    branch_to(cpu, target);
    cpu.add_cycles(timing::kBranchTaken);
}

// The 25-bit offset of B.W and BL, S:I1:I2:imm10:imm11:'0' with
// I1 = NOT(J1 XOR S), I2 = NOT(J2 XOR S).
int32_t wide_branch_offset(const Fields& f) {
    const uint32_t s = f.sign, i1 = !(f.j1 ^ f.sign), i2 = !(f.j2 ^ f.sign);
    return sign_extend((s << 24) | (i1 << 23) | (i2 << 22) | (f.imm << 1), 25);
}

}  // namespace

Result t16_b_cond(Cpu& cpu, const Fields& f) {
    if (in_it_block(cpu)) return Undefined;
    if (!condition_passed(cpu, f.cond)) {
        cpu.add_cycles(timing::kBranchNotTaken);
        return Ok;
    }
    take_branch(cpu, pc_operand(cpu) + sign_extend(f.imm << 1, 9));
    return Ok;
}

Result t16_b(Cpu& cpu, const Fields& f) {
    if (!last_in_it_block_or_outside(cpu)) return Undefined;
    take_branch(cpu, pc_operand(cpu) + sign_extend(f.imm << 1, 12));
    return Ok;
}

Result t16_bx(Cpu& cpu, const Fields& f) {
    if (!last_in_it_block_or_outside(cpu)) return Undefined;
    bx_to(cpu, read_reg(cpu, f.rm));
    cpu.add_cycles(timing::kBranchTaken);
    return Ok;
}

Result t16_blx(Cpu& cpu, const Fields& f) {
    if (f.rm == 15 || !last_in_it_block_or_outside(cpu)) return Undefined;
    const uint32_t target = cpu.r[f.rm];
    cpu.r[14] = (cpu.r[15] + 2) | 1;
    blx_to(cpu, target);
    cpu.add_cycles(timing::kBranchTaken);
    return Ok;
}

// CBZ, CBNZ: a forward branch by i:imm5:'0'.
Result t16_cbz(Cpu& cpu, const Fields& f) {
    if (in_it_block(cpu)) return Undefined;
    const bool nonzero = static_cast<CompareBranch>(f.op) == CompareBranch::IfNonZero;
    if ((cpu.r[f.rn] != 0) != nonzero) {
        cpu.add_cycles(timing::kBranchNotTaken);
        return Ok;
    }
    take_branch(cpu, pc_operand(cpu) + (f.imm << 1));
    return Ok;
}

// IT loads ITSTATE with firstcond:mask; the executor leaves it alone after
// this instruction. AL blocks may hold only one instruction.
Result t16_it(Cpu& cpu, const Fields& f) {
    if (f.cond == 0xF || (f.cond == 0xE && std::popcount(f.mask) != 1) || in_it_block(cpu)) return Undefined;
    cpu.itstate = static_cast<uint8_t>(f.cond << 4 | f.mask);
    cpu.add_cycles(timing::kIt);
    return Ok;
}

// B<c>.W: S:J2:J1:imm6:imm11:'0'.
Result t32_b_cond(Cpu& cpu, const Fields& f) {
    if (in_it_block(cpu) || (f.cond >> 1) == 0b111) return Undefined;
    if (!condition_passed(cpu, f.cond)) {
        cpu.add_cycles(timing::kBranchNotTaken);
        return Ok;
    }
    const uint32_t imm = (uint32_t{f.sign} << 20) | (uint32_t{f.j2} << 19) | (uint32_t{f.j1} << 18) | (f.imm << 1);
    take_branch(cpu, pc_operand(cpu) + sign_extend(imm, 21));
    return Ok;
}

Result t32_b(Cpu& cpu, const Fields& f) {
    if (!last_in_it_block_or_outside(cpu)) return Undefined;
    take_branch(cpu, pc_operand(cpu) + wide_branch_offset(f));
    return Ok;
}

Result t32_bl(Cpu& cpu, const Fields& f) {
    if (!last_in_it_block_or_outside(cpu)) return Undefined;
    cpu.r[14] = pc_operand(cpu) | 1;
    take_branch(cpu, pc_operand(cpu) + wide_branch_offset(f));
    return Ok;
}

// TBB, TBH: forward branch by twice the table entry at Rn + Rm (bytes) or
// Rn + 2 * Rm (halfwords); Rn may be the PC.
Result t32_table_branch(Cpu& cpu, const Fields& f) {
    if (f.rn == 13 || bad_reg(f.rm) || !last_in_it_block_or_outside(cpu)) return Undefined;
    const unsigned size = access_size(static_cast<Access>(f.op));
    const uint32_t addr = read_reg(cpu, f.rn) + cpu.r[f.rm] * size;
    uint32_t entry_value;
    if (!cpu.read(addr, size, entry_value)) return Fault;
    branch_to(cpu, pc_operand(cpu) + entry_value * 2);
    cpu.add_cycles(timing::kTableBranch + cpu.data_wait_states(addr));
    return Ok;
}

Handler specialised_branch(Handler h, const Fields& f) {
    if (h == t16_b_cond) return instance<t16_b_cond, ByCondition>(f);
    if (h == t32_b_cond) return instance<t32_b_cond, ByCondition>(f);
    return nullptr;
}

}  // namespace sim::isa
