// The FPU's access control and its part of the exception model: CPACR,
// CONTROL.FPCA, FPCCR/FPCAR/FPDSCR and the deferred (lazy) save of the FP
// context an exception frame reserved room for.
#include "cpu/cpu.h"

#include "cpu/exception_timing.h"
#include "cpu/scs.h"
#include "isa/fp_arith.h"

#include <algorithm>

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

uint32_t Cpu::stack_fp_context(uint32_t at) {
    Scb& scb = scs_->scb;
    if (!(scb.fpccr & Scb::kLspEn)) {
        uint32_t fault = 0;
        for (unsigned i = 0; i < kFpFrameWords; ++i) stack_write(at + 4 * i, i < 16 ? s[i] : fpscr, fault);
        add_cycles(timing::kFpContextStacking);
        return fault;
    }
    // UpdateFPCCR: the fault handlers that could run now decide, should the
    // deferred save fault, which one takes it.
    const Nvic& nvic = scs_->nvic;
    const int current = execution_priority();
    const auto ready = [&](unsigned number, uint32_t bit) {
        return nvic.enabled(number) && nvic.group_priority(nvic.priority(number)) < current ? bit : 0;
    };
    constexpr uint32_t kRecorded =
        Scb::kLspAct | Scb::kUser | Scb::kThread | Scb::kHfRdy | Scb::kMmRdy | Scb::kBfRdy | Scb::kMonRdy;
    scb.fpcar = at;
    scb.fpccr = (scb.fpccr & ~kRecorded) | Scb::kLspAct | (privileged() ? 0 : Scb::kUser) |
                (handler_mode() ? 0 : Scb::kThread) | (current > -1 ? Scb::kHfRdy : 0) |
                ready(exc::kMemManage, Scb::kMmRdy) | ready(exc::kBusFault, Scb::kBfRdy) |
                ((scb.demcr & Scb::kMonEn) ? ready(exc::kDebugMonitor, Scb::kMonRdy) : 0);
    return 0;
}

uint32_t Cpu::read_fp_context(uint32_t at, FpFrame& frame) {
    if (scs_->scb.fpccr & Scb::kLspAct) return 0;
    uint32_t fault = 0;
    for (unsigned i = 0; i < kFpFrameWords; ++i) stack_read(at + 4 * i, frame.words[i], fault);
    frame.read = true;
    return fault;
}

void Cpu::restore_fp_context(const FpFrame& frame) {
    if (!frame.read) {
        // Never saved: S0-S15 and FPSCR still hold the interrupted context's.
        scs_->scb.fpccr &= ~Scb::kLspAct;
        return;
    }
    std::copy_n(frame.words.begin(), 16, s.begin());
    fpscr = frame.words[16] & isa::fp::kFpscrWritable;
    add_cycles(timing::kFpContextStacking);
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
