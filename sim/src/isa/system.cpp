// System instructions: special-register access (MRS, MSR, CPS), hints,
// barriers, the exclusive monitor's CLREX, and the instructions that raise
// exceptions (SVC, BKPT, UDF, coprocessor space).
#include "isa/alu.h"
#include "isa/handlers.h"
#include "isa/timing.h"

namespace sim::isa {
using enum Result;

namespace {

// The hint numbers shared by the 16- and 32-bit encodings; the unallocated
// ones execute as NOP.
void hint(Cpu& cpu, unsigned number) {
    switch (number) {
    case 2: cpu.wait_for_event(); break;
    case 3: cpu.wait_for_interrupt(); break;
    case 4: cpu.send_event(); break;
    default: break;  // NOP, YIELD (single thread), DBG
    }
    cpu.add_cycles(timing::kHint);
}

// SYSm values of ARMv7-M's special registers: APSR/IAPSR/EAPSR/xPSR,
// IPSR, EPSR, IEPSR, MSP, PSP, PRIMASK, BASEPRI, BASEPRI_MAX, FAULTMASK,
// CONTROL.
bool special_register_exists(unsigned sysm) {
    return (sysm <= 9 && sysm != 4) || (sysm >= 16 && sysm <= 20);
}

}  // namespace

Result t16_cps(Cpu& cpu, uint32_t insn) {
    if (in_it_block(cpu))
        return Undefined;
    cpu.cps(bit<4>(insn), bit<1>(insn), bit<0>(insn));
    cpu.add_cycles(timing::kSpecialRegister);
    return Ok;
}

Result t16_hint(Cpu& cpu, uint32_t insn) {
    hint(cpu, bits<7, 4>(insn));
    return Ok;
}

Result t32_hint(Cpu& cpu, uint32_t insn) {
    hint(cpu, bits<7, 0>(insn));
    return Ok;
}

// DSB, DMB, ISB. Accesses complete in order here, so only ISB has an
// effect: changes to priorities and masks take effect at once.
Result t32_barrier(Cpu& cpu, uint32_t insn) {
    if (bits<7, 4>(insn) == 0b0110) {
        cpu.instruction_barrier();
        cpu.add_cycles(timing::kInstructionBarrier);
    } else {
        cpu.add_cycles(timing::kBarrier);
    }
    return Ok;
}

Result t32_clrex(Cpu& cpu, uint32_t) {
    cpu.clear_exclusive();
    cpu.add_cycles(timing::kAlu);
    return Ok;
}

Result t32_mrs(Cpu& cpu, uint32_t insn) {
    const unsigned d = bits<11, 8>(insn), sysm = bits<7, 0>(insn);
    if (bad_reg(d) || !special_register_exists(sysm))
        return Undefined;
    cpu.r[d] = cpu.mrs(sysm);
    cpu.add_cycles(timing::kSpecialRegister);
    return Ok;
}

// MSR: the APSR views need a non-zero mask (bit 1 NZCVQ, bit 0 GE); the
// other registers take only mask 10.
Result t32_msr(Cpu& cpu, uint32_t insn) {
    const unsigned n = bits<19, 16>(insn), mask = bits<11, 10>(insn), sysm = bits<7, 0>(insn);
    if (bad_reg(n) || !special_register_exists(sysm))
        return Undefined;
    const bool apsr_view = sysm <= 3;
    if ((apsr_view && mask == 0) || (!apsr_view && mask != 0b10))
        return Undefined;
    cpu.msr(sysm, mask, cpu.r[n]);
    cpu.add_cycles(timing::kSpecialRegister);
    return Ok;
}

Result t16_svc(Cpu& cpu, uint32_t insn) {
    cpu.supervisor_call(static_cast<uint8_t>(bits<7, 0>(insn)));
    cpu.add_cycles(timing::kException);
    return Ok;
}

Result t16_bkpt(Cpu& cpu, uint32_t insn) {
    cpu.breakpoint(static_cast<uint8_t>(bits<7, 0>(insn)));
    cpu.add_cycles(timing::kException);
    return Ok;
}

// UDF is permanently undefined in both widths.
Result t16_udf(Cpu&, uint32_t) { return Undefined; }
Result t32_udf(Cpu&, uint32_t) { return Undefined; }

// Coprocessor and floating-point instructions: this core has no FPU, so
// each is a NOCP UsageFault.
Result t32_coprocessor(Cpu& cpu, uint32_t) {
    cpu.no_coprocessor();
    return Fault;
}

}  // namespace sim::isa
