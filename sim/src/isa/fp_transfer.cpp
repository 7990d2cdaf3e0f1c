// Floating-point transfers: VMOV between core and FP registers, VMRS/VMSR,
// and the loads and stores (VLDR/VSTR, VLDM/VSTM, VPUSH/VPOP). Memory
// accesses are word accesses that must be aligned; a double is two words,
// the low one first. A fault abandons the instruction without write-back;
// it runs again from the start once the handler returns.
#include "isa/alu.h"
#include "isa/fp_arith.h"
#include "isa/handlers.h"
#include "isa/registers.h"
#include "isa/timing.h"

namespace sim::isa {
using enum Result;

Result t32_fp_move_single(Cpu& cpu, const Fields& f) {
    if (bad_reg(f.rt)) return Undefined;
    if (!cpu.fp_check()) return Fault;
    if (static_cast<FpDirection>(f.op) == FpDirection::ToCore)
        cpu.r[f.rt] = cpu.s[f.sn];
    else
        cpu.s[f.sn] = cpu.r[f.rt];
    cpu.add_cycles(timing::kFp);
    return Ok;
}

// VMOV Dd[x], Rt and VMOV Rt, Dn[x]: one word of a double, D0-D15 only.
Result t32_fp_move_scalar(Cpu& cpu, const Fields& f) {
    if (bad_reg(f.rt) || f.dd >= 16) return Undefined;
    if (!cpu.fp_check()) return Fault;
    uint32_t& word = cpu.s[2 * f.dd + f.upper];
    if (static_cast<FpDirection>(f.op) == FpDirection::ToCore)
        cpu.r[f.rt] = word;
    else
        word = cpu.r[f.rt];
    cpu.add_cycles(timing::kFp);
    return Ok;
}

namespace {

// Two core registers and two consecutive FP words (Sm, Sm+1 or a double).
Result move_pair(Cpu& cpu, const Fields& f, unsigned first) {
    const bool to_core = static_cast<FpDirection>(f.op) == FpDirection::ToCore;
    if (first >= 31 || bad_reg(f.rt) || bad_reg(f.rt2) || (to_core && f.rt == f.rt2)) return Undefined;
    if (!cpu.fp_check()) return Fault;
    if (to_core) {
        cpu.r[f.rt] = cpu.s[first];
        cpu.r[f.rt2] = cpu.s[first + 1];
    } else {
        cpu.s[first] = cpu.r[f.rt];
        cpu.s[first + 1] = cpu.r[f.rt2];
    }
    cpu.add_cycles(timing::kFpMoveTwo);
    return Ok;
}

}  // namespace

Result t32_fp_move_two_singles(Cpu& cpu, const Fields& f) { return move_pair(cpu, f, f.sm); }
Result t32_fp_move_double(Cpu& cpu, const Fields& f) { return f.dm >= 16 ? Undefined : move_pair(cpu, f, 2 * f.dm); }

Result t32_vmsr(Cpu& cpu, const Fields& f) {
    if (bad_reg(f.rt)) return Undefined;
    if (!cpu.fp_check()) return Fault;
    cpu.fpscr = cpu.r[f.rt] & fp::kFpscrWritable;
    cpu.add_cycles(timing::kFp);
    return Ok;
}

// VMRS APSR_nzcv, FPSCR is the Rt = 15 form.
Result t32_vmrs(Cpu& cpu, const Fields& f) {
    if (f.rt == 13) return Undefined;
    if (!cpu.fp_check()) return Fault;
    if (f.rt == 15) {
        cpu.n = cpu.fpscr >> 31 & 1;
        cpu.z = cpu.fpscr >> 30 & 1;
        cpu.c = cpu.fpscr >> 29 & 1;
        cpu.v = cpu.fpscr >> 28 & 1;
    } else {
        cpu.r[f.rt] = cpu.fpscr;
    }
    cpu.add_cycles(timing::kFp);
    return Ok;
}

namespace {

// The first FP word and the number of words an instruction moves.
struct FpRegisters {
    unsigned first, words;
};
FpRegisters fp_registers(const Fields& f, FpWidth width, unsigned count) {
    return width == FpWidth::Single ? FpRegisters{f.sd, count} : FpRegisters{2u * f.dd, 2 * count};
}

bool transfer(Cpu& cpu, bool load, uint32_t address, FpRegisters regs) {
    for (unsigned i = 0; i < regs.words; ++i) {
        const uint32_t addr = address + 4 * i;
        uint32_t& reg = cpu.s[regs.first + i];
        if (load ? !cpu.read(addr, 4, reg, Align::Strict) : !cpu.write(addr, 4, reg, Align::Strict)) return false;
    }
    return true;
}

// VLDR/VSTR: [Rn, #+/-imm8*4]; a load may be PC-relative (the literal pool).
Result single_transfer(Cpu& cpu, const Fields& f, bool load) {
    if (f.rn == 15 && !load) return Undefined;
    const FpWidth width = static_cast<FpWidth>(f.op);
    if (width == FpWidth::Double && f.dd >= 16) return Undefined;
    if (!cpu.fp_check()) return Fault;
    const uint32_t base = f.rn == 15 ? pc_aligned(cpu) : cpu.r[f.rn];
    const uint32_t offset = f.imm << 2;
    if (!transfer(cpu, load, f.add ? base + offset : base - offset, fp_registers(f, width, 1))) return Fault;
    cpu.add_cycles(timing::kFpLoadStore);
    return Ok;
}

Result multiple_transfer(Cpu& cpu, const Fields& f, bool load) {
    const FpWidth width = fp_multiple_width(f.op);
    const bool decrement = fp_multiple_order(f.op) == Order::DecrementBefore;
    const bool writeback = decrement || f.writeback;
    if (width == FpWidth::Double && (f.imm & 1)) return Undefined;  // FLDMX/FSTMX
    const unsigned count = width == FpWidth::Single ? f.imm : f.imm / 2;
    const FpRegisters regs = fp_registers(f, width, count);
    if (count == 0 || regs.first + regs.words > 32 || f.rn == 15) return Undefined;
    if (!cpu.fp_check()) return Fault;
    const uint32_t size = f.imm << 2;
    const uint32_t base = cpu.r[f.rn];
    const uint32_t address = decrement ? base - size : base;
    if (!transfer(cpu, load, address, regs)) return Fault;
    if (writeback) write_reg(cpu, f.rn, decrement ? base - size : base + size);
    cpu.add_cycles(timing::fp_multiple(regs.words));
    return Ok;
}

}  // namespace

Result t32_fp_load(Cpu& cpu, const Fields& f) { return single_transfer(cpu, f, true); }
Result t32_fp_store(Cpu& cpu, const Fields& f) { return single_transfer(cpu, f, false); }
Result t32_fp_load_multiple(Cpu& cpu, const Fields& f) { return multiple_transfer(cpu, f, true); }
Result t32_fp_store_multiple(Cpu& cpu, const Fields& f) { return multiple_transfer(cpu, f, false); }

}  // namespace sim::isa
