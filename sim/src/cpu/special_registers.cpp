// MRS, MSR and CPS: the special registers as the instructions see them. Only
// privileged code changes the masks, CONTROL and the stack pointers; EPSR
// always reads as zero.
#include "cpu/cpu.h"

#include "cpu/scs.h"

namespace sim {

namespace {

constexpr unsigned kMsp = 8, kPsp = 9, kPrimask = 16, kBasepri = 17, kBasepriMax = 18, kFaultmask = 19, kControl = 20;
constexpr uint32_t kNzcvq = 0xF8000000, kGe = 0x000F0000;

}  // namespace

uint32_t Cpu::mrs(unsigned sysm) const {
    if (sysm < 8) {
        uint32_t value = 0;
        const uint32_t psr = xpsr();
        if (sysm & 1) value |= psr & 0x1FF;
        if (!(sysm & 4)) value |= psr & (kNzcvq | kGe);
        return value;
    }
    switch (sysm) {
    case kMsp: return privileged() ? sp_main() : 0;
    case kPsp: return privileged() ? sp_process() : 0;
    case kPrimask: return primask_;
    case kBasepri:
    case kBasepriMax: return basepri_;
    case kFaultmask: return faultmask_;
    case kControl: return control_;
    default: return 0;
    }
}

void Cpu::msr(unsigned sysm, unsigned mask, uint32_t value) {
    if (sysm < 8) {
        if (sysm & 4) return;  // EPSR and IPSR ignore writes
        if (mask & 2) {
            n = value >> 31 & 1;
            z = value >> 30 & 1;
            c = value >> 29 & 1;
            v = value >> 28 & 1;
            q = value >> 27 & 1;
        }
        if (mask & 1) ge = (value >> 16) & 0xF;
        return;
    }
    if (!privileged()) return;
    const uint32_t priority = value & scs_->nvic.priority_mask();
    switch (sysm) {
    case kMsp: set_sp_main(value & ~3u); break;
    case kPsp: set_sp_process(value & ~3u); break;
    case kPrimask: primask_ = value & 1; break;
    case kBasepri: basepri_ = priority; break;
    case kBasepriMax:
        // Only raises the masking level: a lower value or 0 has no effect.
        if (priority != 0 && (basepri_ == 0 || priority < basepri_)) basepri_ = priority;
        break;
    case kFaultmask:
        // Setting it is refused at priority -1 or -2, as for CPSID f.
        if (!(value & 1) || execution_priority() > -1) faultmask_ = value & 1;
        break;
    case kControl: {
        const bool was_process = process_stack_active();
        control_ = (control_ & ~(1u | kControlFpca)) | (value & (1u | kControlFpca));
        if (!handler_mode()) control_ = (control_ & ~2u) | (value & 2);
        select_stack(was_process);
        break;
    }
    default: return;
    }
    exception_state_changed();
}

void Cpu::cps(bool disable, bool primask, bool faultmask) {
    if (!privileged()) return;
    if (primask) primask_ = disable;
    if (faultmask && (!disable || execution_priority() > -1)) faultmask_ = disable;
    exception_state_changed();
}

}  // namespace sim
