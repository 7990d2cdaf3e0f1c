// The SCS register map. Set/clear register pairs and write-1-to-clear status
// registers act only on the byte lanes written; plain registers merge them.
#include "cpu/scs.h"

#include "bus/byte_lanes.h"
#include "cpu/coresight_id.h"
#include "cpu/cpu.h"
#include "cpu/dwt.h"

#include <fmt/format.h>

#include <iterator>

namespace sim {

namespace {

// Offsets within the SCS.
constexpr uint32_t kIctr = 0x004, kActlr = 0x008;
constexpr uint32_t kIser = 0x100, kIcer = 0x180, kIspr = 0x200, kIcpr = 0x280, kIabr = 0x300, kIpr = 0x400;
constexpr uint32_t kCpuid = 0xD00, kIcsr = 0xD04, kVtor = 0xD08, kAircr = 0xD0C, kScr = 0xD10, kCcr = 0xD14,
                   kShpr = 0xD18, kShcsr = 0xD24, kCfsr = 0xD28, kHfsr = 0xD2C, kDfsr = 0xD30, kMmfar = 0xD34,
                   kBfar = 0xD38, kAfsr = 0xD3C, kIdBase = 0xD40, kCpacr = 0xD88, kDhcsr = 0xDF0, kDcrsr = 0xDF4,
                   kDcrdr = 0xDF8, kDemcr = 0xDFC, kStir = 0xF00;
constexpr uint32_t kFpccr = 0xF34, kFpcar = 0xF38, kFpdscr = 0xF3C, kMvfr0 = 0xF40, kMvfr1 = 0xF44;

// MVFR0/MVFR1 of the Cortex-M4F: single precision with divide and square
// root, 16 double registers, fused multiply-add, half precision, FZ and DN.
constexpr uint32_t kMvfr0Value = 0x10110021, kMvfr1Value = 0x11000011;
constexpr uint32_t kFpccrMask = Scb::kAspEn | Scb::kLspEn | Scb::kMonRdy | Scb::kBfRdy | Scb::kMmRdy | Scb::kHfRdy |
                                Scb::kThread | Scb::kUser | Scb::kLspAct;

// 64 lines make two words; the set, clear and active banks each span 0x40 bytes, and the words
// after these two read as zero and ignore writes.
constexpr uint32_t kBankWords = Nvic::kLines / 32;  // ISER0.. etc.

// ID_PFR0 .. ID_ISAR4 of the Cortex-M4.
constexpr uint32_t kIdRegisters[] = {0x00000030, 0x00000200, 0x00100000, 0x00000000, 0x00100030, 0x00000000, 0x01000000,
                                     0x00000000, 0x01101110, 0x02111000, 0x21112231, 0x01111110, 0x01310132};

// ICSR
constexpr uint32_t kNmiPendSet = 1u << 31, kPendSvSet = 1u << 28, kPendSvClr = 1u << 27, kPendStSet = 1u << 26,
                   kPendStClr = 1u << 25, kIsrPending = 1u << 22, kRetToBase = 1u << 11;

constexpr uint32_t kAircrKey = 0x05FA, kAircrKeyStat = 0xFA05, kSysResetReq = 1u << 2, kVectReset = 1u << 0;

constexpr uint32_t kScrMask = Scb::kSleepOnExit | Scb::kSleepDeep | Scb::kSevOnPend;
constexpr uint32_t kCcrMask =
    Scb::kNonBaseThrdEna | Scb::kUserSetMPend | Scb::kUnalignTrp | Scb::kDiv0Trp | Scb::kBfHfNmIgn | Scb::kStkAlign;
constexpr uint32_t kCfsrMask = 0x030FBFBBu;
constexpr uint32_t kHfsrMask = Scb::kVectTbl | Scb::kForced | Scb::kDebugEvt;
constexpr uint32_t kDfsrMask = 0x1F;
constexpr uint32_t kCpacrMask = 0x00F00000;  // CP10, CP11
constexpr uint32_t kActlrMask = 0x307;
constexpr uint32_t kDemcrMask = 0x010F07F1;

// SHCSR bits and the exception each one describes.
struct ShcsrBit {
    uint32_t bit;
    unsigned number;
};
constexpr ShcsrBit kShcsrActive[] = {
    {1u << 0, exc::kMemManage},    {1u << 1, exc::kBusFault}, {1u << 3, exc::kUsageFault}, {1u << 7, exc::kSvCall},
    {1u << 8, exc::kDebugMonitor}, {1u << 10, exc::kPendSv},  {1u << 11, exc::kSysTick}};
constexpr ShcsrBit kShcsrPending[] = {
    {1u << 12, exc::kUsageFault}, {1u << 13, exc::kMemManage}, {1u << 14, exc::kBusFault}, {1u << 15, exc::kSvCall}};
constexpr ShcsrBit kShcsrEnable[] = {
    {1u << 16, exc::kMemManage}, {1u << 17, exc::kBusFault}, {1u << 18, exc::kUsageFault}};

// Replaces only bits that are both in a written lane and writable; the others keep their old
// value. With every bit writable, old 0x11223344, value 0x0000AA00 and lanes 0x0000FF00 give
// 0x1122AA44.
uint32_t merge(uint32_t old, uint32_t value, uint32_t lanes, uint32_t writable) {
    return (old & ~(lanes & writable)) | (value & lanes & writable);
}

}  // namespace

Scs::Scs(Cpu& cpu, EventQueue& events) : Device("SCS", kSize), nvic(cpu), systick(cpu, events, nvic), cpu_(cpu) {}

// DEMCR and DFSR are reset at power-on only: a system reset keeps them, so
// a debugger's vector catch survives the reset it catches.
void Scs::reset() {
    nvic.reset();
    systick.reset();
    const uint32_t demcr = scb.demcr & ~Scb::kMonPend, dfsr = scb.dfsr;
    scb = Scb{};
    scb.demcr = demcr;
    scb.dfsr = dfsr;
    mpu.reset();
}

bool Scs::read(uint32_t offset, unsigned size, uint32_t& value) {
    // With a power-of-two size this catches misalignment: a halfword at 0xD29 leaves bit 0 set and
    // is refused before any register is touched.
    if (offset & (size - 1)) return false;
    // Registers are handled as whole words, and a narrower read takes its bytes out of the word;
    // any effect of reading a register therefore happens for a byte read too.
    value = byte_lanes::extract(read_word(offset & ~3u), offset, size);
    return true;
}

bool Scs::write(uint32_t offset, unsigned size, uint32_t value) {
    if (offset & (size - 1)) return false;
    // The value is moved to its place in the word and the mask tells write_word() which bytes were
    // written. The mask is needed because a zero in an unwritten lane must not be taken for a
    // written zero.
    write_word(offset & ~3u, byte_lanes::place(value, offset, size), byte_lanes::mask(offset, size));
    return true;
}

uint32_t Scs::read_word(uint32_t offset) {
    auto bank = [&](uint32_t base, auto bit) {
        const uint32_t word = (offset - base) / 4;
        uint32_t v = 0;
        if (word < kBankWords)
            for (unsigned i = 0; i < 32; ++i)
                if (bit(exc::kIrq0 + 32 * word + i)) v |= 1u << i;
        return v;
    };
    if (offset >= SysTick::kCtrl && offset <= SysTick::kCalib) return systick.read(offset);
    if (offset >= kIser && offset < kIser + 0x40) return bank(kIser, [&](unsigned n) { return nvic.enabled(n); });
    if (offset >= kIcer && offset < kIcer + 0x40) return bank(kIcer, [&](unsigned n) { return nvic.enabled(n); });
    if (offset >= kIspr && offset < kIspr + 0x40) return bank(kIspr, [&](unsigned n) { return nvic.pending(n); });
    if (offset >= kIcpr && offset < kIcpr + 0x40) return bank(kIcpr, [&](unsigned n) { return nvic.pending(n); });
    if (offset >= kIabr && offset < kIabr + 0x40) return bank(kIabr, [&](unsigned n) { return nvic.active(n); });
    if (offset >= kIpr && offset < kIpr + Nvic::kLines) {
        uint32_t v = 0;
        for (unsigned i = 0; i < 4; ++i)
            v |= uint32_t{nvic.programmed_priority(exc::kIrq0 + offset - kIpr + i)} << (8 * i);
        return v;
    }
    if (offset >= kShpr && offset < kShpr + 12) {
        uint32_t v = 0;
        for (unsigned i = 0; i < 4; ++i)
            v |= uint32_t{nvic.programmed_priority(exc::kMemManage + offset - kShpr + i)} << (8 * i);
        return v;
    }
    if (offset >= kIdBase && offset < kIdBase + sizeof kIdRegisters) return kIdRegisters[(offset - kIdBase) / 4];
    if (offset >= Mpu::kType && offset <= Mpu::kLast) return mpu.read(offset);
    switch (offset) {
    case kIctr: return kBankWords - 1;
    case kActlr: return scb.actlr;
    case kCpuid: return Scb::kCpuid;
    case kIcsr: return icsr();
    case kVtor: return scb.vtor;
    case kAircr: return kAircrKeyStat << 16 | nvic.prigroup() << 8;
    case kScr: return scb.scr;
    case kCcr: return scb.ccr;
    case kShcsr: return shcsr();
    case kCfsr: return scb.cfsr;
    case kHfsr: return scb.hfsr;
    case kDfsr: return scb.dfsr;
    case kMmfar: return scb.mmfar;
    case kBfar: return scb.bfar;
    case kAfsr: return scb.afsr;
    case kCpacr: return scb.cpacr;
    case kFpccr: return scb.fpccr;
    case kFpcar: return scb.fpcar;
    case kFpdscr: return scb.fpdscr;
    case kMvfr0: return kMvfr0Value;
    case kMvfr1: return kMvfr1Value;
    case kDemcr: return demcr();
    case kDhcsr: return cpu_.core_debug().read_dhcsr();
    case kDcrdr: return cpu_.core_debug().dcrdr();
    default: return coresight_id(kScsIds, offset);
    }
}

void Scs::write_word(uint32_t offset, uint32_t value, uint32_t lanes) {
    const uint32_t bits = value & lanes;
    auto bank = [&](uint32_t base, auto apply) {
        const uint32_t word = (offset - base) / 4;
        if (word >= kBankWords) return;
        for (unsigned i = 0; i < 32; ++i)
            if (bits & (1u << i)) apply(exc::kIrq0 + 32 * word + i);
    };
    auto bytes = [&](unsigned first) {
        for (unsigned i = 0; i < 4; ++i)
            if (lanes & (0xFFu << (8 * i))) nvic.set_priority(first + i, uint8_t(value >> (8 * i)));
    };
    if (offset >= SysTick::kCtrl && offset <= SysTick::kCalib) {
        systick.write(offset, merge(systick.peek(offset), value, lanes, ~0u));
        return;
    }
    if (offset >= kIser && offset < kIser + 0x40) return bank(kIser, [&](unsigned n) { nvic.set_enabled(n, true); });
    if (offset >= kIcer && offset < kIcer + 0x40) return bank(kIcer, [&](unsigned n) { nvic.set_enabled(n, false); });
    if (offset >= kIspr && offset < kIspr + 0x40) return bank(kIspr, [&](unsigned n) { nvic.set_pending(n, true); });
    if (offset >= kIcpr && offset < kIcpr + 0x40) return bank(kIcpr, [&](unsigned n) { nvic.set_pending(n, false); });
    if (offset >= kIpr && offset < kIpr + Nvic::kLines) return bytes(exc::kIrq0 + offset - kIpr);
    if (offset >= kShpr && offset < kShpr + 12) return bytes(exc::kMemManage + offset - kShpr);
    if (offset >= Mpu::kType && offset <= Mpu::kLast) {
        mpu.write(offset, merge(mpu.read(offset), value, lanes, ~0u));
        cpu_.mpu_changed();
        return;
    }
    switch (offset) {
    case kActlr: scb.actlr = merge(scb.actlr, value, lanes, kActlrMask); break;
    case kIcsr: write_icsr(bits); break;
    case kVtor: scb.vtor = merge(scb.vtor, value, lanes, 0xFFFFFF80); break;
    case kAircr:
        if (lanes == ~0u) write_aircr(value);
        break;
    case kScr: scb.scr = merge(scb.scr, value, lanes, kScrMask); break;
    case kCcr: scb.ccr = merge(scb.ccr, value, lanes, kCcrMask); break;
    case kShcsr: write_shcsr(merge(shcsr(), value, lanes, ~0u)); break;
    case kCfsr: scb.cfsr &= ~(bits & kCfsrMask); break;
    case kHfsr: scb.hfsr &= ~(bits & kHfsrMask); break;
    case kDfsr: scb.dfsr &= ~(bits & kDfsrMask); break;
    case kMmfar: scb.mmfar = merge(scb.mmfar, value, lanes, ~0u); break;
    case kBfar: scb.bfar = merge(scb.bfar, value, lanes, ~0u); break;
    case kAfsr: scb.afsr &= ~bits; break;
    case kCpacr: scb.cpacr = merge(scb.cpacr, value, lanes, kCpacrMask); break;
    case kFpccr: scb.fpccr = merge(scb.fpccr, value, lanes, kFpccrMask); break;
    case kFpcar: scb.fpcar = merge(scb.fpcar, value, lanes, 0xFFFFFFF8); break;
    case kFpdscr: scb.fpdscr = merge(scb.fpdscr, value, lanes, Scb::kFpscrModes); break;
    case kDemcr: write_demcr(merge(demcr(), value, lanes, kDemcrMask)); break;
    case kDhcsr:
        if (lanes == ~0u && cpu_.core_debug().debugger_access()) cpu_.core_debug().write_dhcsr(value);
        break;
    case kDcrsr:
        if (lanes == ~0u) cpu_.core_debug().write_dcrsr(value);
        break;
    case kDcrdr: cpu_.core_debug().write_dcrdr(merge(cpu_.core_debug().dcrdr(), value, lanes, ~0u)); break;
    case kStir:
        if ((lanes & 0x1FF) == 0x1FF && (value & 0x1FF) < Nvic::kLines)
            nvic.set_pending(exc::kIrq0 + (value & 0x1FF), true);
        break;
    default: break;
    }
}

// Put together from live state at each read. Interrupt 0 as the next exception is number 16 and
// shows as 0x10000. The pending number skips disabled exceptions but the ISRPENDING flag does not,
// so a disabled interrupt can set the flag while the number stays 0.
uint32_t Scs::icsr() const {
    uint32_t v = cpu_.ipsr() & 0x1FF;
    // Set when no exception or just one is active, which means that returning from the current
    // handler would leave none behind.
    if (nvic.active_count() <= 1) v |= kRetToBase;
    v |= (nvic.highest_pending() & 0x1FF) << 12;
    if (nvic.any_irq_pending()) v |= kIsrPending;
    if (nvic.pending(exc::kSysTick)) v |= kPendStSet;
    if (nvic.pending(exc::kPendSv)) v |= kPendSvSet;
    if (nvic.pending(exc::kNmi)) v |= kNmiPendSet;
    return v;
}

void Scs::write_icsr(uint32_t value) {
    if (value & kNmiPendSet) nvic.set_pending(exc::kNmi, true);
    // If a write has both the set and the clear bit, set wins; with neither, the state stays as it
    // is. NMI has no clear bit here.
    if (value & kPendSvSet)
        nvic.set_pending(exc::kPendSv, true);
    else if (value & kPendSvClr)
        nvic.set_pending(exc::kPendSv, false);
    if (value & kPendStSet)
        nvic.set_pending(exc::kSysTick, true);
    else if (value & kPendStClr)
        nvic.set_pending(exc::kSysTick, false);
}

// SHCSR has no storage of its own: the NVIC table is the only copy, so the bits follow exceptions
// as they are taken and returned from.
uint32_t Scs::shcsr() const {
    uint32_t v = 0;
    for (const ShcsrBit& b : kShcsrActive) v |= nvic.active(b.number) ? b.bit : 0;
    for (const ShcsrBit& b : kShcsrPending) v |= nvic.pending(b.number) ? b.bit : 0;
    for (const ShcsrBit& b : kShcsrEnable) v |= nvic.enabled(b.number) ? b.bit : 0;
    return v;
}

void Scs::write_shcsr(uint32_t value) {
    // Expects a complete register value, since a zero bit clears its state. Setting an active bit
    // only changes the table and the priority that follows from it; it does not enter the handler.
    for (const ShcsrBit& b : kShcsrActive) nvic.set_active(b.number, value & b.bit);
    for (const ShcsrBit& b : kShcsrPending) nvic.set_pending(b.number, value & b.bit);
    for (const ShcsrBit& b : kShcsrEnable) nvic.set_enabled(b.number, value & b.bit);
}

void Scs::write_aircr(uint32_t value) {
    if (value >> 16 != kAircrKey) return;
    nvic.set_prigroup((value >> 8) & 7);
    // VECTRESET (for debuggers; UNPREDICTABLE with SYSRESETREQ, which wins here).
    if ((value & kVectReset) && !(value & kSysResetReq)) cpu_.attention_.halt = Halt::CoreReset;
    if (!(value & kSysResetReq)) return;
    if (cpu_.on_reset_request) cpu_.on_reset_request();
    cpu_.attention_.halt = Halt::SystemReset;
}

uint32_t Scs::demcr() const {
    // MON_PEND comes from the NVIC, where the pending state can change without a write to DEMCR.
    return (scb.demcr & ~Scb::kMonPend) | (nvic.pending(exc::kDebugMonitor) ? Scb::kMonPend : 0);
}

// MON_EN enables DebugMonitor, MON_PEND pends or clears it; MON_STEP takes
// effect from the next instruction.
void Scs::write_demcr(uint32_t value) {
    // The DWT is settled while scb.demcr still holds the old value, because DEMCR's TRCENA bit
    // governs it.
    cpu_.dwt_->settle();
    // The pending bit is not stored, so the NVIC stays its only holder.
    scb.demcr = value & ~Scb::kMonPend;
    nvic.set_enabled(exc::kDebugMonitor, value & Scb::kMonEn);
    nvic.set_pending(exc::kDebugMonitor, value & Scb::kMonPend);
    // The setters above may return early when nothing changes for them, so the core is notified
    // here in any case; otherwise a write that changes only MON_STEP could go unnoticed.
    cpu_.exception_state_changed();
}

void Scs::dump(std::string& out) const {
    auto it = std::back_inserter(out);
    fmt::format_to(
        it,
        "SCB: ICSR {:#010x} VTOR {:#010x} AIRCR {:#010x} SCR {:#010x} CCR {:#010x}\n"
        "     SHCSR {:#010x} CFSR {:#010x} HFSR {:#010x} DFSR {:#010x} MMFAR {:#010x} BFAR {:#010x}\n"
        "     SHPR1 {:#010x} SHPR2 {:#010x} SHPR3 {:#010x} DEMCR {:#010x}\n",
        icsr(), scb.vtor, kAircrKeyStat << 16 | nvic.prigroup() << 8, scb.scr, scb.ccr, shcsr(), scb.cfsr, scb.hfsr,
        scb.dfsr, scb.mmfar, scb.bfar,
        [&] {
            uint32_t v = 0;
            for (unsigned i = 0; i < 4; ++i) v |= uint32_t{nvic.programmed_priority(4 + i)} << (8 * i);
            return v;
        }(),
        uint32_t{nvic.programmed_priority(exc::kSvCall)} << 24,
        uint32_t{nvic.programmed_priority(exc::kDebugMonitor)} |
            uint32_t{nvic.programmed_priority(exc::kPendSv)} << 16 |
            uint32_t{nvic.programmed_priority(exc::kSysTick)} << 24,
        demcr());
    nvic.dump(out);
    systick.dump(out);
    mpu.dump(out);
}

}  // namespace sim
