// The FPU's access control and its part of the exception model: CPACR,
// CONTROL.FPCA, FPCCR/FPCAR/FPDSCR and the deferred (lazy) save of the FP
// context an exception frame reserved room for.
#include "cpu/cpu.h"

#include "cpu/exception_timing.h"
#include "cpu/scs.h"

namespace sim {

bool Cpu::fp_enabled() const {
    // CP10 decides (CP11 must match it); 01 is privileged access only, 10
    // is reserved and treated as no access.
    const uint32_t cp10 = (scs_->scb.cpacr >> 20) & 3;
    return cp10 == 3 || (cp10 == 1 && privileged());
}

bool Cpu::fp_check() {
    if (!fp_enabled()) {
        no_coprocessor();
        return false;
    }
    Scb& scb = scs_->scb;
    if ((scb.fpccr & Scb::kLspAct) && !preserve_fp_state()) return false;
    if ((scb.fpccr & Scb::kAspEn) && !(control_ & kControlFpca)) {
        fpscr = (fpscr & ~Scb::kFpscrModes) | (scb.fpdscr & Scb::kFpscrModes);
        control_ |= kControlFpca;
    }
    return true;
}

// PreserveFPState: S0-S15 and FPSCR into the room at FPCAR, with the
// privilege and the fault handlers' readiness recorded when the frame was
// pushed. A fault here is MemManage MLSPERR or BusFault LSPERR (HardFault
// when that handler was not ready), and the FP instruction runs again after.
bool Cpu::preserve_fp_state() {
    Scb& scb = scs_->scb;
    const bool privileged_frame = !(scb.fpccr & Scb::kUser);
    const Mpu& mpu = scs_->mpu;
    const bool mpu_checks = mpu_on_ && mpu.applies(execution_priority());
    uint32_t fault = 0;
    for (unsigned i = 0; i < kFpFrameWords && !fault; ++i) {
        const uint32_t addr = scb.fpcar + 4 * i;
        if (mpu_checks && !mpu.check(addr, Mpu::Access::Write, privileged_frame).allowed)
            fault = cfsr::kMLspErr;
        else if (!system_write(addr, i < 16 ? s[i] : fpscr))
            fault = cfsr::kLspErr;
    }
    add_cycles(timing::kLazyFpSave);
    if (!fault) {
        scb.fpccr &= ~Scb::kLspAct;
        return true;
    }
    const bool memmanage = fault == cfsr::kMLspErr;
    const bool ready = scb.fpccr & (memmanage ? Scb::kMmRdy : Scb::kBfRdy);
    scb.cfsr |= fault;
    if (ready) {
        raise_fault(memmanage ? exc::kMemManage : exc::kBusFault, 0);
    } else {
        scb.hfsr |= Scb::kForced;
        raise_fault(exc::kHardFault, 0);
    }
    return false;
}

}  // namespace sim
