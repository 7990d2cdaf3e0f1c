// DHCSR, DCRSR and DCRDR as the architecture defines them (ARMv7-M, C1.6).
// A register transfer completes at once, so S_REGRDY reads as 1 whenever the
// core is halted. The debugger's writes of special registers are not
// limited by the core's privilege, as MSR's are.
#include "cpu/core_debug.h"

#include "cpu/cpu.h"
#include "cpu/scs.h"

namespace sim {

namespace {
// DCRSR.REGSEL values beyond r0-r15.
constexpr unsigned kSelXpsr = 16, kSelMsp = 17, kSelPsp = 18, kSelSpecial = 20, kSelFpscr = 33, kSelS0 = 64,
                   kSelS31 = 95;
constexpr uint32_t kRegWnR = 1u << 16, kRegSelMask = 0x7F;
}  // namespace

// The sticky bits are handed over once and cleared, while the other status bits are computed from
// the current state. A core halted with C_DEBUGEN and C_HALT after retiring an instruction reads
// 0x01030003, then 0x00030003.
uint32_t CoreDebug::read_dhcsr() {
    uint32_t value = control_ | std::exchange(sticky_, 0);
    if (halted_) value |= Dhcsr::kSHalt | Dhcsr::kSRegRdy;
    if (cpu_.sleeping()) value |= Dhcsr::kSSleep;
    if (cpu_.locked_up()) value |= Dhcsr::kSLockup;
    return value;
}

// The control bits are replaced as a whole, so a debugger has to repeat C_DEBUGEN in each write:
// 0xA05F0003 halts the core and 0xA05F0001 lets it run. Without 0xA05F in the upper half, nothing
// changes.
void CoreDebug::write_dhcsr(uint32_t value) {
    if ((value & Dhcsr::kKeyMask) != Dhcsr::kKey) return;
    control_ = value & Dhcsr::kControlMask;
    if (!enabled()) {
        // Without C_DEBUGEN the other control bits mean nothing; a halted
        // core runs on.
        control_ = 0;
        if (halted_) cpu_.leave_debug_state();
        return;
    }
    // Acts only when C_HALT differs from the present state, so rewriting the same value neither
    // halts nor resumes twice. control_ is stored first, so stepping() and masks_interrupts()
    // already show the new bits when the core resumes.
    if ((control_ & Dhcsr::kCHalt) && !halted_)
        cpu_.enter_debug_state(Dfsr::kHalted);
    else if (!(control_ & Dhcsr::kCHalt) && halted_)
        cpu_.leave_debug_state();
}

void CoreDebug::enter(uint32_t dfsr) {
    halted_ = true;
    // Halts that did not come from a DHCSR write must show C_HALT too. DFSR reasons accumulate
    // until they are cleared.
    control_ |= Dhcsr::kCHalt;
    cpu_.scs().scb.dfsr |= dfsr;
}

void CoreDebug::leave() { halted_ = false; }

bool CoreDebug::catches(unsigned number, uint32_t cfsr, uint32_t demcr) {
    uint32_t bit = 0;
    switch (number) {
    case exc::kHardFault: bit = VectorCatch::kHardErr; break;
    case exc::kBusFault: bit = VectorCatch::kBusErr; break;
    case exc::kMemManage: bit = VectorCatch::kMmErr; break;
    // One UsageFault can match several catches, and any one enabled in DEMCR is enough. A divide
    // by zero stops with kChkErr set but not with kStatErr alone.
    case exc::kUsageFault:
        if (cfsr & cfsr::kNoCp) bit |= VectorCatch::kNoCpErr;
        if (cfsr & (cfsr::kUnaligned | cfsr::kDivByZero)) bit |= VectorCatch::kChkErr;
        if (cfsr & (cfsr::kUndefInstr | cfsr::kInvState | cfsr::kInvPc)) bit |= VectorCatch::kStatErr;
        break;
    default: break;
    }
    return demcr & bit;
}

void CoreDebug::write_dcrsr(uint32_t value) {
    // Ignored while the core runs, leaving DCRDR unchanged. When halted, 0x10003 copies DCRDR into
    // r3 and 0x00003 copies r3 into DCRDR.
    if (halted_) transfer(value & kRegSelMask, value & kRegWnR);
}

bool CoreDebug::transfer(unsigned sel, bool write) {
    Cpu& c = cpu_;
    uint32_t& d = dcrdr_;
    // r13 and r15 are handled apart because writes to them must drop the low address bits.
    if (sel < 13 || sel == 14) {
        if (write)
            c.r[sel] = d;
        else
            d = c.r[sel];
        return true;
    }
    switch (sel) {
    case 13:
        if (write)
            c.r[13] = d & ~3u;
        else
            d = c.r[13];
        return true;
    case 15:  // DebugReturnAddress: where the core resumes
        if (write)
            c.r[15] = d & ~1u;
        else
            d = c.r[15];
        return true;
    case kSelXpsr:
        if (write)
            c.set_xpsr(d);
        else
            d = c.xpsr();
        return true;
    case kSelMsp:
        if (write)
            c.set_sp_main(d & ~3u);
        else
            d = c.sp_main();
        return true;
    case kSelPsp:
        if (write)
            c.set_sp_process(d & ~3u);
        else
            d = c.sp_process();
        return true;
    case kSelSpecial:
        if (!write) {
            // CONTROL is the top byte, then FAULTMASK, BASEPRI and PRIMASK: CONTROL 2, BASEPRI
            // 0x40 and PRIMASK 1 read as 0x02004001.
            d = c.control_ << 24 | c.faultmask_ << 16 | c.basepri_ << 8 | c.primask_;
            return true;
        }
        c.primask_ = d & 1;
        // Keeps only the priority bits the NVIC implements; with a mask of 0xE0, 0x5F becomes
        // 0x40.
        c.basepri_ = (d >> 8) & c.scs_->nvic.priority_mask();
        c.faultmask_ = (d >> 16) & 1;
        {
            // Must be sampled before control_ changes, since select_stack needs to know which
            // stack was in use.
            const bool was_process = c.process_stack_active();
            const uint32_t control = (d >> 24) & (1u | 2u | kControlFpca);
            // In handler mode the stack-select bit keeps its old value: with control_ at 0,
            // writing 3 leaves 1.
            c.control_ = c.handler_mode() ? (c.control_ & 2u) | (control & ~2u) : control;
            c.select_stack(was_process);
        }
        // Comes after all the masks are stored, because together they decide which exceptions can
        // be taken.
        c.exception_state_changed();
        return true;
    case kSelFpscr:
        if (write)
            c.fpscr = d;
        else
            d = c.fpscr;
        return true;
    default:
        // Selectors 64 to 95 map onto s[0] to s[31], so 66 is s[2].
        if (sel >= kSelS0 && sel <= kSelS31) {
            if (write)
                c.s[sel - kSelS0] = d;
            else
                d = c.s[sel - kSelS0];
            return true;
        }
        return false;  // a reserved selector: DCRDR is left as it was
    }
}

}  // namespace sim
