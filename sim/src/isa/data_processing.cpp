// Data processing: the ALU operations in their 16-bit and 32-bit forms
// (register, shifted register, modified immediate), moves, shifts and the
// PC- and SP-relative address arithmetic.
#include "isa/alu.h"
#include "isa/handlers.h"
#include "isa/registers.h"
#include "isa/timing.h"

namespace sim::isa {
using enum Result;

namespace {

// Operation codes as in the 32-bit encodings' op field; the 16-bit forms
// map onto them.
enum Op : unsigned {
    kAnd = 0b0000, kBic = 0b0001, kOrr = 0b0010, kOrn = 0b0011, kEor = 0b0100,
    kAdd = 0b1000, kAdc = 0b1010, kSbc = 0b1011, kSub = 0b1101, kRsb = 0b1110,
};

// Computes op on a and b, setting the flags when asked: logical operations
// take C from the shifter, arithmetic ones set C and V. False for an op
// code that is not allocated.
bool compute(Cpu& cpu, unsigned op, uint32_t a, uint32_t b, bool shifter_carry, bool setflags, uint32_t& result) {
    AddResult sum{};
    switch (op) {
    case kAnd: result = a & b; break;
    case kBic: result = a & ~b; break;
    case kOrr: result = a | b; break;
    case kOrn: result = a | ~b; break;
    case kEor: result = a ^ b; break;
    case kAdd: sum = add_with_carry(a, b, false); break;
    case kAdc: sum = add_with_carry(a, b, cpu.c); break;
    case kSbc: sum = add_with_carry(a, ~b, cpu.c); break;
    case kSub: sum = add_with_carry(a, ~b, true); break;
    case kRsb: sum = add_with_carry(~a, b, true); break;
    default: return false;
    }
    const bool arithmetic = op >= kAdd;
    if (arithmetic)
        result = sum.value;
    if (setflags) {
        set_nz(cpu, result);
        cpu.c = arithmetic ? sum.carry : shifter_carry;
        if (arithmetic)
            cpu.v = sum.overflow;
    }
    return true;
}

// MOVW/MOVT's imm4:i:imm3:imm8.
constexpr uint32_t imm16_field(uint32_t insn) { return (bits<19, 16>(insn) << 12) | imm12_field(insn); }

// TST, TEQ, CMN and CMP are AND, EOR, ADD and SUB with Rd = 1111 and S set.
bool is_compare(unsigned op, unsigned d, bool setflags) {
    return d == 15 && setflags && (op == kAnd || op == kEor || op == kAdd || op == kSub);
}

// The 32-bit forms after operand decoding: n == 15 selects MOV/MVN for
// ORR/ORN; Rd = PC is only allowed for the compares.
Result wide_data_op(Cpu& cpu, uint32_t insn, uint32_t b, bool shifter_carry) {
    const unsigned op = bits<24, 21>(insn), n = bits<19, 16>(insn), d = bits<11, 8>(insn);
    const bool setflags = bit<20>(insn);
    const bool compare = is_compare(op, d, setflags);
    const bool move = n == 15 && (op == kOrr || op == kOrn);
    if ((d == 15 && !compare) || (n == 15 && !move))
        return Undefined;
    uint32_t result;
    if (!compute(cpu, op, move ? 0 : cpu.r[n], b, shifter_carry, setflags, result))
        return Undefined;
    if (!compare)
        cpu.r[d] = result;
    cpu.add_cycles(timing::kAlu);
    return Ok;
}

}  // namespace

Result t16_shift_imm(Cpu& cpu, uint32_t insn) {
    const unsigned d = bits<2, 0>(insn), m = bits<5, 3>(insn);
    const ImmShift s = decode_imm_shift(bits<12, 11>(insn), bits<10, 6>(insn));
    const ValueCarry r = shift_c(cpu.r[m], s.type, s.amount, cpu.c);
    cpu.r[d] = r.value;
    if (!in_it_block(cpu)) {
        set_nz(cpu, r.value);
        cpu.c = r.carry;
    }
    cpu.add_cycles(timing::kAlu);
    return Ok;
}

Result t16_add_sub_3(Cpu& cpu, uint32_t insn) {
    const unsigned d = bits<2, 0>(insn), n = bits<5, 3>(insn), field = bits<8, 6>(insn);
    const uint32_t b = bit<10>(insn) ? field : cpu.r[field];
    uint32_t result;
    compute(cpu, bit<9>(insn) ? kSub : kAdd, cpu.r[n], b, cpu.c, !in_it_block(cpu), result);
    cpu.r[d] = result;
    cpu.add_cycles(timing::kAlu);
    return Ok;
}

Result t16_imm8(Cpu& cpu, uint32_t insn) {
    const unsigned d = bits<10, 8>(insn);
    const uint32_t imm = bits<7, 0>(insn);
    const bool setflags = !in_it_block(cpu);
    uint32_t result;
    switch (bits<12, 11>(insn)) {
    case 0:  // MOV
        cpu.r[d] = imm;
        if (setflags)
            set_nz(cpu, imm);
        break;
    case 1:  // CMP always sets the flags
        compute(cpu, kSub, cpu.r[d], imm, cpu.c, true, result);
        break;
    case 2:
        compute(cpu, kAdd, cpu.r[d], imm, cpu.c, setflags, result);
        cpu.r[d] = result;
        break;
    default:
        compute(cpu, kSub, cpu.r[d], imm, cpu.c, setflags, result);
        cpu.r[d] = result;
        break;
    }
    cpu.add_cycles(timing::kAlu);
    return Ok;
}

Result t16_alu(Cpu& cpu, uint32_t insn) {
    const unsigned d = bits<2, 0>(insn), m = bits<5, 3>(insn);
    const bool setflags = !in_it_block(cpu);
    const uint32_t a = cpu.r[d], b = cpu.r[m];
    uint32_t result;

    const auto shift_by_register = [&](Shift type) {
        const ValueCarry r = shift_c(a, type, b & 0xFF, cpu.c);
        cpu.r[d] = r.value;
        if (setflags) {
            set_nz(cpu, r.value);
            cpu.c = r.carry;
        }
    };
    const auto write = [&](unsigned op) {
        compute(cpu, op, a, b, cpu.c, setflags, result);
        cpu.r[d] = result;
    };

    switch (bits<9, 6>(insn)) {
    case 0x0: write(kAnd); break;
    case 0x1: write(kEor); break;
    case 0x2: shift_by_register(Shift::Lsl); break;
    case 0x3: shift_by_register(Shift::Lsr); break;
    case 0x4: shift_by_register(Shift::Asr); break;
    case 0x5: write(kAdc); break;
    case 0x6: write(kSbc); break;
    case 0x7: shift_by_register(Shift::Ror); break;
    case 0x8: compute(cpu, kAnd, a, b, cpu.c, true, result); break;  // TST
    case 0x9:                                                          // RSB Rd, Rn, #0
        compute(cpu, kRsb, b, 0, cpu.c, setflags, result);
        cpu.r[d] = result;
        break;
    case 0xA: compute(cpu, kSub, a, b, cpu.c, true, result); break;  // CMP
    case 0xB: compute(cpu, kAdd, a, b, cpu.c, true, result); break;  // CMN
    case 0xC: write(kOrr); break;
    case 0xE: write(kBic); break;
    case 0xF:  // MVN
        compute(cpu, kOrn, 0, b, cpu.c, setflags, result);
        cpu.r[d] = result;
        break;
    default: return Undefined;  // MUL has its own entry
    }
    cpu.add_cycles(timing::kAlu);
    return Ok;
}

// ADD and MOV with high registers: Rd = PC branches (bit 0 ignored).
Result t16_add_high(Cpu& cpu, uint32_t insn) {
    const unsigned d = (bit<7>(insn) << 3) | bits<2, 0>(insn), m = bits<6, 3>(insn);
    if (d == 15 && m == 15)
        return Undefined;
    alu_write(cpu, d, read_reg(cpu, d) + read_reg(cpu, m));
    cpu.add_cycles(d == 15 ? timing::kBranchTaken : timing::kAlu);
    return Ok;
}

Result t16_cmp_high(Cpu& cpu, uint32_t insn) {
    const unsigned n = (bit<7>(insn) << 3) | bits<2, 0>(insn), m = bits<6, 3>(insn);
    if (n == 15 || m == 15)
        return Undefined;
    uint32_t result;
    compute(cpu, kSub, cpu.r[n], cpu.r[m], cpu.c, true, result);
    cpu.add_cycles(timing::kAlu);
    return Ok;
}

Result t16_mov_high(Cpu& cpu, uint32_t insn) {
    const unsigned d = (bit<7>(insn) << 3) | bits<2, 0>(insn), m = bits<6, 3>(insn);
    alu_write(cpu, d, read_reg(cpu, m));
    cpu.add_cycles(d == 15 ? timing::kBranchTaken : timing::kAlu);
    return Ok;
}

Result t16_adr(Cpu& cpu, uint32_t insn) {
    cpu.r[bits<10, 8>(insn)] = pc_aligned(cpu) + bits<7, 0>(insn) * 4;
    cpu.add_cycles(timing::kAlu);
    return Ok;
}

Result t16_add_sp_imm8(Cpu& cpu, uint32_t insn) {
    cpu.r[bits<10, 8>(insn)] = cpu.r[13] + bits<7, 0>(insn) * 4;
    cpu.add_cycles(timing::kAlu);
    return Ok;
}

Result t16_adjust_sp(Cpu& cpu, uint32_t insn) {
    const uint32_t offset = bits<6, 0>(insn) * 4;
    cpu.r[13] = bit<7>(insn) ? cpu.r[13] - offset : cpu.r[13] + offset;
    cpu.add_cycles(timing::kAlu);
    return Ok;
}

Result t32_dp_shifted_reg(Cpu& cpu, uint32_t insn) {
    const unsigned m = bits<3, 0>(insn);
    if (m == 15)
        return Undefined;
    const ImmShift s = decode_imm_shift(bits<5, 4>(insn), (bits<14, 12>(insn) << 2) | bits<7, 6>(insn));
    const ValueCarry b = shift_c(cpu.r[m], s.type, s.amount, cpu.c);
    return wide_data_op(cpu, insn, b.value, b.carry);
}

Result t32_dp_modified_imm(Cpu& cpu, uint32_t insn) {
    const ExpandedImm imm = thumb_expand_imm_c(imm12_field(insn), cpu.c);
    if (!imm.valid)
        return Undefined;
    return wide_data_op(cpu, insn, imm.value, imm.carry);
}

// ADDW/SUBW with a plain 12-bit immediate; from the PC this is ADR.
Result t32_add_sub_wide(Cpu& cpu, uint32_t insn) {
    const unsigned n = bits<19, 16>(insn), d = bits<11, 8>(insn);
    if (d == 15)
        return Undefined;
    const uint32_t base = n == 15 ? pc_aligned(cpu) : cpu.r[n];
    const uint32_t imm = imm12_field(insn);
    cpu.r[d] = bit<23>(insn) ? base - imm : base + imm;
    cpu.add_cycles(timing::kAlu);
    return Ok;
}

Result t32_movw(Cpu& cpu, uint32_t insn) {
    const unsigned d = bits<11, 8>(insn);
    if (bad_reg(d))
        return Undefined;
    cpu.r[d] = imm16_field(insn);
    cpu.add_cycles(timing::kAlu);
    return Ok;
}

Result t32_movt(Cpu& cpu, uint32_t insn) {
    const unsigned d = bits<11, 8>(insn);
    if (bad_reg(d))
        return Undefined;
    cpu.r[d] = (cpu.r[d] & 0xFFFF) | (imm16_field(insn) << 16);
    cpu.add_cycles(timing::kAlu);
    return Ok;
}

Result t32_shift_reg(Cpu& cpu, uint32_t insn) {
    const unsigned n = bits<19, 16>(insn), d = bits<11, 8>(insn), m = bits<3, 0>(insn);
    if (bad_reg(d) || bad_reg(n) || bad_reg(m))
        return Undefined;
    static constexpr Shift kTypes[] = {Shift::Lsl, Shift::Lsr, Shift::Asr, Shift::Ror};
    const ValueCarry r = shift_c(cpu.r[n], kTypes[bits<22, 21>(insn)], cpu.r[m] & 0xFF, cpu.c);
    cpu.r[d] = r.value;
    if (bit<20>(insn)) {
        set_nz(cpu, r.value);
        cpu.c = r.carry;
    }
    cpu.add_cycles(timing::kAlu);
    return Ok;
}

}  // namespace sim::isa
