// Data processing: the ALU operations in their 16-bit and 32-bit forms
// (register, shifted register, modified immediate), moves, shifts and the
// PC- and SP-relative address arithmetic.
#include "isa/alu.h"
#include "isa/handlers.h"
#include "isa/registers.h"
#include "isa/specialise.h"
#include "isa/timing.h"

namespace sim::isa {
using enum Result;

namespace {

// Computes op on a and b, setting the flags when asked: logical operations
// take C from the shifter, arithmetic ones set C and V. The shifts have
// their own path.
uint32_t compute(Cpu& cpu, Alu op, uint32_t a, uint32_t b, bool shifter_carry, bool setflags) {
    // Each operation below either writes result and clears arithmetic, or leaves its value, carry
    // and overflow in sum. The merge after the switch relies on exactly one of the two being
    // filled.
    AddResult sum{};
    uint32_t result = 0;
    bool arithmetic = true;
    switch (op) {
    case Alu::And:
    case Alu::Tst:
        result = a & b;
        arithmetic = false;
        break;
    case Alu::Bic:
        result = a & ~b;
        arithmetic = false;
        break;
    case Alu::Orr:
        result = a | b;
        arithmetic = false;
        break;
    case Alu::Orn:
        result = a | ~b;
        arithmetic = false;
        break;
    case Alu::Eor:
    case Alu::Teq:
        result = a ^ b;
        arithmetic = false;
        break;
    case Alu::Mov:
        result = b;
        arithmetic = false;
        break;
    case Alu::Mvn:
        result = ~b;
        arithmetic = false;
        break;
    case Alu::Add:
    case Alu::Cmn: sum = add_with_carry(a, b, false); break;
    case Alu::Adc: sum = add_with_carry(a, b, cpu.c); break;
    // Borrow is the inverse of C: 5 - 3 with C clear is 5 + 0xFFFFFFFC + 0 = 1, one less than with
    // C set.
    case Alu::Sbc: sum = add_with_carry(a, ~b, cpu.c); break;
    case Alu::Sub:
    case Alu::Cmp: sum = subtract(a, b); break;
    case Alu::Rsb: sum = subtract(b, a); break;
    default: arithmetic = false; break;
    }
    if (arithmetic) result = sum.value;
    // V keeps its old value after a logical operation. Callers without a shifter pass cpu.c as
    // shifter_carry, so C is then written back unchanged.
    if (setflags) {
        set_nz(cpu, result);
        cpu.c = arithmetic ? sum.carry : shifter_carry;
        if (arithmetic) cpu.v = sum.overflow;
    }
    return result;
}

constexpr bool is_compare(Alu op) { return op == Alu::Tst || op == Alu::Teq || op == Alu::Cmn || op == Alu::Cmp; }

// The 32-bit forms after operand decoding: the compares write no register,
// the moves read none; otherwise neither Rd nor Rn may be the PC.
Result wide_data_op(Cpu& cpu, const Fields& f, uint32_t b, bool shifter_carry) {
    const auto op = static_cast<Alu>(f.op);
    const bool compare = is_compare(op), move = op == Alu::Mov || op == Alu::Mvn;
    // Refused before anything is written, so an Undefined result leaves registers and flags as
    // they were. TST and its kin are encoded with Rd = 15, MOV and MVN with Rn = 15, hence the two
    // exceptions.
    if ((f.rd == 15 && !compare) || (f.rn == 15 && !move)) return Undefined;
    // A compare sets the flags whatever f.setflags says, since they are its only result.
    const uint32_t result = compute(cpu, op, move ? 0 : cpu.r[f.rn], b, shifter_carry, compare || f.setflags);
    if (!compare) write_reg(cpu, f.rd, result);
    cpu.add_cycles(timing::kAlu);
    return Ok;
}

// Anything that is not a right shift or rotate maps to Lsl, so callers must pass a shift
// operation.
constexpr Shift shift_of(Alu op) {
    switch (op) {
    case Alu::Lsr: return Shift::Lsr;
    case Alu::Asr: return Shift::Asr;
    case Alu::Ror: return Shift::Ror;
    default: return Shift::Lsl;
    }
}

}  // namespace

Result t16_shift_imm(Cpu& cpu, const Fields& f) {
    // The raw immediate is not always the amount: LSR with 0 encodes a shift by 32. The type goes
    // in as a number here and as the encoding's own field in t32_dp_shifted_reg, so Shift must be
    // numbered like that field.
    const ImmShift s = decode_imm_shift(static_cast<unsigned>(shift_of(static_cast<Alu>(f.op))), f.imm);
    const ValueCarry r = shift_c(cpu.r[f.rm], s.type, s.amount, cpu.c);
    cpu.r[f.rd] = r.value;
    // Inside an IT block the 16-bit shifts and ALU operations leave the flags alone, so that the
    // conditions of the instructions still to come in the block see the same flags.
    if (!in_it_block(cpu)) {
        set_nz(cpu, r.value);
        cpu.c = r.carry;
    }
    cpu.add_cycles(timing::kAlu);
    return Ok;
}

namespace {

// Operand b arrives by value, read before Rd is written, so Rd may be the same register as Rm.
// Addition and subtraction take their carry from the sum, which leaves the cpu.c argument without
// effect on them.
Result add_sub_3(Cpu& cpu, const Fields& f, uint32_t b) {
    cpu.r[f.rd] = compute(cpu, static_cast<Alu>(f.op), cpu.r[f.rn], b, cpu.c, !in_it_block(cpu));
    cpu.add_cycles(timing::kAlu);
    return Ok;
}

}  // namespace

Result t16_add_sub_reg(Cpu& cpu, const Fields& f) { return add_sub_3(cpu, f, cpu.r[f.rm]); }
Result t16_add_sub_imm3(Cpu& cpu, const Fields& f) { return add_sub_3(cpu, f, f.imm); }

// MOV, CMP, ADD, SUB with an 8-bit immediate; Rdn is rd (rn for CMP).
Result t16_imm8(Cpu& cpu, const Fields& f) {
    const auto op = static_cast<Alu>(f.op);
    // CMP sets the flags even inside an IT block; the other three obey the IT rule.
    const bool setflags = op == Alu::Cmp || !in_it_block(cpu);
    const uint32_t result = compute(cpu, op, cpu.r[op == Alu::Cmp ? f.rn : f.rd], f.imm, cpu.c, setflags);
    if (op != Alu::Cmp) cpu.r[f.rd] = result;
    cpu.add_cycles(timing::kAlu);
    return Ok;
}

// The low-register operations: Rdn op Rm, the compares on Rn and Rm, and
// RSB Rd, Rn, #0.
Result t16_alu(Cpu& cpu, const Fields& f) {
    const auto op = static_cast<Alu>(f.op);
    const bool setflags = !in_it_block(cpu);
    const uint32_t b = cpu.r[f.rm];
    switch (op) {
    case Alu::Lsl:
    case Alu::Lsr:
    case Alu::Asr:
    case Alu::Ror: {
        // Only the low byte of Rm counts: 0x101 shifts by 1, while 0x20 shifts by a full 32.
        const ValueCarry r = shift_c(cpu.r[f.rd], shift_of(op), b & 0xFF, cpu.c);
        cpu.r[f.rd] = r.value;
        if (setflags) {
            set_nz(cpu, r.value);
            cpu.c = r.carry;
        }
        break;
    }
    case Alu::Tst:
    case Alu::Cmp:
    case Alu::Cmn: compute(cpu, op, cpu.r[f.rn], b, cpu.c, true); break;
    // Rsb computes b - a, so passing 0 as b negates Rn: 5 becomes 0xFFFFFFFB. The value read from
    // Rm is not used.
    case Alu::Rsb: cpu.r[f.rd] = compute(cpu, op, cpu.r[f.rn], 0, cpu.c, setflags); break;
    default: cpu.r[f.rd] = compute(cpu, op, cpu.r[f.rd], b, cpu.c, setflags); break;
    }
    cpu.add_cycles(timing::kAlu);
    return Ok;
}

// ADD and MOV with high registers: Rd = PC branches (bit 0 ignored).
Result t16_add_high(Cpu& cpu, const Fields& f) {
    if (f.rd == 15 && f.rm == 15) return Undefined;
    // Either register may be the PC, so the access goes through read_reg and alu_write, not cpu.r.
    // No flags change. ends_block() tests for this handler with Rd = 15, because the write then
    // leaves the block.
    alu_write(cpu, f.rd, read_reg(cpu, f.rd) + read_reg(cpu, f.rm));
    cpu.add_cycles(f.rd == 15 ? timing::kBranchTaken : timing::kAlu);
    return Ok;
}

Result t16_cmp_high(Cpu& cpu, const Fields& f) {
    if (f.rn == 15 || f.rm == 15) return Undefined;
    compute(cpu, Alu::Cmp, cpu.r[f.rn], cpu.r[f.rm], cpu.c, true);
    cpu.add_cycles(timing::kAlu);
    return Ok;
}

Result t16_mov_high(Cpu& cpu, const Fields& f) {
    alu_write(cpu, f.rd, read_reg(cpu, f.rm));
    cpu.add_cycles(f.rd == 15 ? timing::kBranchTaken : timing::kAlu);
    return Ok;
}

Result t16_adr(Cpu& cpu, const Fields& f) {
    // The base is the PC operand rounded down to a word: at 0x102 it is 0x106, aligned to 0x104,
    // and an immediate of 2 gives 0x10C.
    cpu.r[f.rd] = pc_aligned(cpu) + f.imm * 4;
    cpu.add_cycles(timing::kAlu);
    return Ok;
}

Result t16_add_sp_imm8(Cpu& cpu, const Fields& f) {
    cpu.r[f.rd] = cpu.r[13] + f.imm * 4;
    cpu.add_cycles(timing::kAlu);
    return Ok;
}

Result t16_adjust_sp(Cpu& cpu, const Fields& f) {
    // The immediate counts words, so 3 moves SP by 12 bytes. timing_state() names this handler
    // explicitly to record SP as its result.
    const uint32_t offset = f.imm * 4;
    cpu.r[13] = static_cast<Alu>(f.op) == Alu::Sub ? cpu.r[13] - offset : cpu.r[13] + offset;
    cpu.add_cycles(timing::kAlu);
    return Ok;
}

Result t32_dp_shifted_reg(Cpu& cpu, const Fields& f) {
    if (f.rm == 15) return Undefined;
    const ImmShift s = decode_imm_shift(f.shift_type, f.imm);
    // The carry out of the shifter reaches C only for logical operations with setflags; compute()
    // drops it for arithmetic ones. The incoming C matters too, as ROR with a zero immediate is
    // RRX, which shifts C in at the top.
    const ValueCarry b = shift_c(cpu.r[f.rm], s.type, s.amount, cpu.c);
    return wide_data_op(cpu, f, b.value, b.carry);
}

Result t32_dp_modified_imm(Cpu& cpu, const Fields& f) {
    // The 12 bits encode a pattern or a rotated byte: 0x1AB expands to 0x00AB00AB. A replicated
    // pattern of a zero byte, such as 0x100, is not valid.
    const ExpandedImm imm = thumb_expand_imm_c(f.imm, cpu.c);
    if (!imm.valid) return Undefined;
    return wide_data_op(cpu, f, imm.value, imm.carry);
}

// ADDW/SUBW with a plain 12-bit immediate; from the PC this is ADR.
Result t32_add_sub_wide(Cpu& cpu, const Fields& f) {
    if (f.rd == 15) return Undefined;
    const uint32_t base = f.rn == 15 ? pc_aligned(cpu) : cpu.r[f.rn];
    write_reg(cpu, f.rd, static_cast<Alu>(f.op) == Alu::Sub ? base - f.imm : base + f.imm);
    cpu.add_cycles(timing::kAlu);
    return Ok;
}

// MOVW/MOVT's immediate is imm4:i:imm3:imm8.
constexpr uint32_t imm16(const Fields& f) { return uint32_t{f.imm_high} << 12 | f.imm; }

Result t32_movw(Cpu& cpu, const Fields& f) {
    if (bad_reg(f.rd)) return Undefined;
    // The whole register is replaced, top half cleared: imm_high 1 and imm 0x234 give 0x00001234.
    cpu.r[f.rd] = imm16(f);
    cpu.add_cycles(timing::kAlu);
    return Ok;
}

Result t32_movt(Cpu& cpu, const Fields& f) {
    if (bad_reg(f.rd)) return Undefined;
    // The low half survives, so a MOVW must come before its MOVT: 0x00001234 with 0xABCD becomes
    // 0xABCD1234.
    cpu.r[f.rd] = (cpu.r[f.rd] & 0xFFFF) | (imm16(f) << 16);
    cpu.add_cycles(timing::kAlu);
    return Ok;
}

Result t32_shift_reg(Cpu& cpu, const Fields& f) {
    if (bad_reg(f.rd) || bad_reg(f.rn) || bad_reg(f.rm)) return Undefined;
    // Indexed by the two-bit type field, so the order must follow the encoding. The amount comes
    // from a register and skips decode_imm_shift: zero here really means no shift.
    static constexpr Shift kTypes[] = {Shift::Lsl, Shift::Lsr, Shift::Asr, Shift::Ror};
    const ValueCarry r = shift_c(cpu.r[f.rn], kTypes[f.shift_type], cpu.r[f.rm] & 0xFF, cpu.c);
    cpu.r[f.rd] = r.value;
    if (f.setflags) {
        set_nz(cpu, r.value);
        cpu.c = r.carry;
    }
    cpu.add_cycles(timing::kAlu);
    return Ok;
}

// The operation count is taken from Ror, so Ror must stay the last Alu value that these handlers
// use. The wide forms are also split by setflags, which their encoding fixes; the 16-bit ones test
// the IT state as they run. A null result lets specialised() try the next family.
Handler specialised_data_processing(Handler h, const Fields& f) {
    using Op = ByOperation<static_cast<unsigned>(Alu::Ror) + 1>;
    using Wide = Both<Op, BySetflags>;
    if (h == t16_imm8) return instance<t16_imm8, Op>(f);
    if (h == t16_alu) return instance<t16_alu, Op>(f);
    if (h == t16_add_sub_reg) return instance<t16_add_sub_reg, Op>(f);
    if (h == t16_add_sub_imm3) return instance<t16_add_sub_imm3, Op>(f);
    if (h == t16_shift_imm) return instance<t16_shift_imm, Op>(f);
    if (h == t32_dp_shifted_reg) return instance<t32_dp_shifted_reg, Wide>(f);
    if (h == t32_dp_modified_imm) return instance<t32_dp_modified_imm, Wide>(f);
    return nullptr;
}

}  // namespace sim::isa
