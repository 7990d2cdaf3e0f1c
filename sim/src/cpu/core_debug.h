// Halting debug: the core's debug registers (DHCSR, DCRSR, DCRDR at
// 0xE000EDF0 in the SCS) and debug state. A debugger halts the core between
// instructions; while it is halted no instruction runs and no time passes.
// These registers, DEMCR and the breakpoint units keep their values across a
// system reset: only a power-on reset (the Cpu's construction) clears them.
#pragma once

#include <cstdint>

namespace sim {

class Cpu;

struct Dhcsr {
    static constexpr uint32_t kKey = 0xA05F0000, kKeyMask = 0xFFFF0000;
    static constexpr uint32_t kCDebugEn = 1u << 0, kCHalt = 1u << 1, kCStep = 1u << 2, kCMaskInts = 1u << 3,
                              kCSnapStall = 1u << 5;
    static constexpr uint32_t kSRegRdy = 1u << 16, kSHalt = 1u << 17, kSSleep = 1u << 18, kSLockup = 1u << 19,
                              kSRetireSt = 1u << 24, kSResetSt = 1u << 25;
    static constexpr uint32_t kControlMask = kCDebugEn | kCHalt | kCStep | kCMaskInts | kCSnapStall;
};

// DFSR bits (write one to clear).
struct Dfsr {
    static constexpr uint32_t kHalted = 1u << 0, kBkpt = 1u << 1, kDwtTrap = 1u << 2, kVCatch = 1u << 3,
                              kExternal = 1u << 4;
};

// DEMCR's vector catch bits (TRCENA and MON_* are in scs.h).
struct VectorCatch {
    static constexpr uint32_t kCoreReset = 1u << 0, kMmErr = 1u << 4, kNoCpErr = 1u << 5, kChkErr = 1u << 6,
                              kStatErr = 1u << 7, kBusErr = 1u << 8, kIntErr = 1u << 9, kHardErr = 1u << 10;
};

class CoreDebug {
public:
    explicit CoreDebug(Cpu& cpu) : cpu_(cpu) {}

    uint32_t read_dhcsr();  // reading clears S_RETIRE_ST and S_RESET_ST
    void write_dhcsr(uint32_t value);
    uint32_t dcrsr() const { return 0; }  // write-only
    void write_dcrsr(uint32_t value);
    uint32_t dcrdr() const { return dcrdr_; }
    void write_dcrdr(uint32_t value) { dcrdr_ = value; }

    // Only a debugger writes DHCSR: the core's own stores to it are ignored.
    // The debug port marks its accesses.
    void set_debugger_access(bool on) { debugger_access_ = on; }
    bool debugger_access() const { return debugger_access_; }

    bool enabled() const { return control_ & Dhcsr::kCDebugEn; }
    bool halted() const { return halted_; }
    bool stepping() const { return enabled() && (control_ & Dhcsr::kCStep); }
    bool masks_interrupts() const { return enabled() && (control_ & Dhcsr::kCMaskInts); }

    // The core enters debug state (at an instruction boundary) for the
    // reasons in `dfsr` (Dfsr bits), or leaves it.
    void enter(uint32_t dfsr);
    void leave();
    // Whether DEMCR's vector catches stop the entry into exception
    // `number` (the fault's kind from CFSR for a UsageFault).
    static bool catches(unsigned number, uint32_t cfsr, uint32_t demcr);
    // An instruction retired; a system reset happened.
    void retired() { sticky_ |= Dhcsr::kSRetireSt; }
    void was_reset() {
        sticky_ |= Dhcsr::kSResetSt;
        halted_ = false;
        control_ &= ~(Dhcsr::kCHalt | Dhcsr::kCStep);
    }

private:
    // DCRSR's selector: one of the core, special or FP registers.
    bool transfer(unsigned selector, bool write);

    Cpu& cpu_;
    uint32_t control_ = 0;  // the C_ bits
    uint32_t sticky_ = 0;   // S_RETIRE_ST, S_RESET_ST until read
    uint32_t dcrdr_ = 0;
    bool halted_ = false;
    bool debugger_access_ = false;
};

}  // namespace sim
