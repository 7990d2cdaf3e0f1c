// The Cortex-M4 processor: architectural state and the services that
// instruction semantics (isa/) need from the system level — memory access
// with faults, PC writes with interworking and exception return, exceptions
// raised by instructions, special registers, sleep and the cycle count.
// The ISA never touches the exception model directly; the system level never
// decodes instructions.
#pragma once

#include "core/bus.h"
#include "core/event_queue.h"

#include <array>
#include <cstdint>
#include <functional>

namespace sim {

class Scs;

// Exception numbers of ARMv7-M; external interrupt n is kIrq0 + n.
namespace exc {
constexpr unsigned kReset = 1, kNmi = 2, kHardFault = 3, kMemManage = 4, kBusFault = 5,
                   kUsageFault = 6, kSvCall = 11, kDebugMonitor = 12, kPendSv = 14,
                   kSysTick = 15, kIrq0 = 16;
}

// Configurable fault status register bits.
namespace cfsr {
constexpr uint32_t kIbusErr = 1u << 8, kPreciseErr = 1u << 9, kImpreciseErr = 1u << 10,
                   kUnstkErr = 1u << 11, kStkErr = 1u << 12, kBfarValid = 1u << 15,
                   kUndefInstr = 1u << 16, kInvState = 1u << 17, kInvPc = 1u << 18,
                   kNoCp = 1u << 19, kUnaligned = 1u << 24, kDivByZero = 1u << 25;
}

// How an access treats a misaligned address: `Natural` faults only when
// CCR.UNALIGN_TRP is set (LDR, LDRH, STR, STRH); `Strict` always faults
// (LDM/STM/PUSH/POP, LDRD/STRD, LDREX/STREX, TBH's table is Natural).
enum class Align : uint8_t { Natural, Strict };

// Why the processor stopped stepping; the machine turns this into an exit.
enum class Halt : uint8_t { None, Breakpoint, Lockup, Exit, SystemOff, CycleLimit, Debugger };

class Cpu {
public:
    Cpu(Bus& bus, EventQueue& events);

    // --- Architectural state, read and written directly by the ISA --------
    // r[13] is the active stack pointer (MSP or PSP, as CONTROL.SPSEL and the
    // mode select); r[15] holds the address of the instruction executing.
    std::array<uint32_t, 16> r{};
    bool n = false, z = false, c = false, v = false, q = false;
    uint8_t ge = 0;      // APSR.GE[3:0]
    uint8_t itstate = 0; // EPSR IT bits [7:0], in the architecture's layout

    // The ISA sets this when the instruction it executed wrote the PC; the
    // step loop then does not advance past it.
    bool branched = false;

    // --- Memory, with the architecture's faults ----------------------------
    // On failure the fault (BusFault PRECISERR with BFAR, or UsageFault
    // UNALIGNED) is raised and false is returned: the ISA abandons the
    // instruction at once, without further architectural effects.
    bool read(uint32_t addr, unsigned size, uint32_t& value, Align align = Align::Natural);
    bool write(uint32_t addr, unsigned size, uint32_t value, Align align = Align::Natural);
    // Instruction fetch: false raises IBUSERR when the instruction would execute.
    bool fetch16(uint32_t addr, uint16_t& halfword);

    // --- PC writes ---------------------------------------------------------
    // B, CBZ, ALU writes to PC: bit 0 is ignored.
    void branch_write_pc(uint32_t addr);
    // BX, BLX, POP/LDM/LDR into PC: bit 0 selects the state (0 = INVSTATE on the
    // next instruction); in Handler mode 0xFxxxxxxx is an exception return.
    void bx_write_pc(uint32_t addr);

    // --- Exceptions raised by instructions ---------------------------------
    void undefined();                 // UsageFault UNDEFINSTR
    void no_coprocessor();            // UsageFault NOCP
    void divide_by_zero();            // UsageFault DIVBYZERO (only called with CCR.DIV_0_TRP set)
    void supervisor_call(uint8_t imm);
    void breakpoint(uint8_t imm);     // BKPT: semihosting, debugger or halt
    bool divide_by_zero_traps() const;

    // --- Special registers, CPS, hints -------------------------------------
    // SYSm as in MRS/MSR: 0-3,5-7 xPSR views, 8 MSP, 9 PSP, 16 PRIMASK,
    // 17 BASEPRI, 18 BASEPRI_MAX, 19 FAULTMASK, 20 CONTROL. `mask` is MSR's
    // mask field (bit 1: NZCVQ, bit 0: GE) for the APSR views.
    uint32_t mrs(unsigned sysm) const;
    void msr(unsigned sysm, unsigned mask, uint32_t value);
    void cps(bool disable, bool primask, bool faultmask);
    void wait_for_interrupt();
    void wait_for_event();
    void send_event();
    void instruction_barrier();       // ISB: pending state changes take effect now

    // Exclusive monitor (LDREX/STREX/CLREX); cleared on exception entry/return.
    void set_exclusive(uint32_t addr) { exclusive_addr_ = addr; exclusive_ = true; }
    bool exclusive_passes(uint32_t addr) const { return exclusive_ && exclusive_addr_ == addr; }
    void clear_exclusive() { exclusive_ = false; }

    // Modelled time: the ISA adds each instruction's cost (isa/timing.h).
    void add_cycles(uint32_t cycles) { cycles_ += cycles; }
    uint64_t cycles() const { return cycles_; }

    // --- System level ------------------------------------------------------
    uint32_t xpsr() const;
    void set_xpsr(uint32_t value);
    bool handler_mode() const { return ipsr_ != 0; }
    unsigned ipsr() const { return ipsr_; }
    bool thumb() const { return thumb_; }

    // Runs one instruction, or takes a pending exception first. Returns the
    // reason to stop, Halt::None to go on.
    Halt step();
    void reset();

    uint64_t instructions() const { return instructions_; }
    uint64_t exceptions_taken() const { return exceptions_taken_; }
    // WFI/WFE (or SLEEPONEXIT) with nothing to wake on: the machine advances
    // time to the next event instead of stepping.
    bool sleeping() const { return sleeping_; }

    Scs& scs() { return *scs_; }

    // Machine hooks. on_breakpoint decides what BKPT does (semihosting,
    // debugger, halt); the others are null unless tracing.
    std::function<Halt(Cpu&, uint8_t imm)> on_breakpoint;
    std::function<void(const Cpu&)> on_instruction;          // before each instruction
    std::function<void(const char* what, unsigned number, uint32_t addr)> on_exception;

private:
    friend class Scs;
    Bus& bus_;
    EventQueue& events_;
    uint32_t msp_ = 0, psp_ = 0;   // the inactive stack pointer lives here
    uint32_t primask_ = 0, basepri_ = 0, faultmask_ = 0, control_ = 0;
    unsigned ipsr_ = 0;
    bool thumb_ = true;
    bool exclusive_ = false;
    uint32_t exclusive_addr_ = 0;
    uint64_t cycles_ = 0;
    uint64_t instructions_ = 0;
    uint64_t exceptions_taken_ = 0;
    bool sleeping_ = false;
    Scs* scs_ = nullptr;
};

}  // namespace sim
