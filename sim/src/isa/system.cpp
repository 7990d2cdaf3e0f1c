// System instructions: special-register access (MRS, MSR, CPS), hints,
// barriers, the exclusive monitor's CLREX, and the instructions that raise
// exceptions (SVC, BKPT, UDF, coprocessor space).
#include "isa/alu.h"
#include "isa/handlers.h"
#include "isa/timing.h"

namespace sim::isa {
using enum Result;

namespace {

// SYSm values of ARMv7-M's special registers: APSR/IAPSR/EAPSR/xPSR,
// IPSR, EPSR, IEPSR, MSP, PSP, PRIMASK, BASEPRI, BASEPRI_MAX, FAULTMASK,
// CONTROL.
bool special_register_exists(unsigned sysm) { return (sysm <= 9 && sysm != 4) || (sysm >= 16 && sysm <= 20); }

}  // namespace

Result t16_cps(Cpu& cpu, const Fields& f) {
    if (in_it_block(cpu)) return Undefined;
    cpu.cps(static_cast<Cps>(f.op) == Cps::Disable, f.primask, f.faultmask);
    cpu.add_cycles(timing::kSpecialRegister);
    return Ok;
}

// The hints of both widths; the unallocated ones execute as NOP.
Result hint(Cpu& cpu, const Fields& f) {
    switch (static_cast<Hint>(f.op)) {
    case Hint::Wfe: cpu.wait_for_event(); break;
    case Hint::Wfi: cpu.wait_for_interrupt(); break;
    case Hint::Sev: cpu.send_event(); break;
    default: break;  // NOP, YIELD (single thread), DBG
    }
    cpu.add_cycles(timing::kHint);
    return Ok;
}

// DSB, DMB, ISB. Accesses complete in order here; DSB also waits for the
// peripherals' writes still on their way (an event's clear), and ISB makes
// changes to priorities and masks take effect at once.
Result t32_barrier(Cpu& cpu, const Fields& f) {
    const Barrier barrier = static_cast<Barrier>(f.op);
    if (barrier == Barrier::Isb) {
        cpu.instruction_barrier();
        cpu.add_cycles(timing::kInstructionBarrier);
    } else {
        if (barrier == Barrier::Dsb) cpu.data_barrier();
        cpu.add_cycles(timing::kBarrier);
    }
    return Ok;
}

Result t32_clrex(Cpu& cpu, const Fields&) {
    cpu.clear_exclusive();
    cpu.add_cycles(timing::kAlu);
    return Ok;
}

Result t32_mrs(Cpu& cpu, const Fields& f) {
    if (bad_reg(f.rd) || !special_register_exists(f.sysm)) return Undefined;
    cpu.r[f.rd] = cpu.mrs(f.sysm);
    cpu.add_cycles(timing::kSpecialRegister);
    return Ok;
}

// MSR: the APSR views need a non-zero mask (bit 1 NZCVQ, bit 0 GE); the
// other registers take only mask 10.
Result t32_msr(Cpu& cpu, const Fields& f) {
    if (bad_reg(f.rn) || !special_register_exists(f.sysm)) return Undefined;
    const bool apsr_view = f.sysm <= 3;
    if ((apsr_view && f.mask == 0) || (!apsr_view && f.mask != 0b10)) return Undefined;
    cpu.msr(f.sysm, f.mask, cpu.r[f.rn]);
    cpu.add_cycles(timing::kSpecialRegister);
    return Ok;
}

Result t16_svc(Cpu& cpu, const Fields& f) {
    cpu.supervisor_call(static_cast<uint8_t>(f.imm));
    cpu.add_cycles(timing::kException);
    return Ok;
}

Result t16_bkpt(Cpu& cpu, const Fields& f) {
    cpu.breakpoint(static_cast<uint8_t>(f.imm));
    cpu.add_cycles(timing::kException);
    return Ok;
}

// UDF in both widths, and the UNPREDICTABLE forms given an entry of their own.
Result undefined(Cpu&, const Fields&) { return Undefined; }

// Coprocessor and floating-point instructions: this core has no FPU, so
// each is a NOCP UsageFault.
Result t32_coprocessor(Cpu& cpu, const Fields&) {
    cpu.no_coprocessor();
    return Fault;
}

}  // namespace sim::isa
