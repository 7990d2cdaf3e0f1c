// The Cortex-M4 processor: architectural state and the services that
// instruction semantics (isa/) need from the system level — memory access
// with faults, PC writes with interworking and exception return, exceptions
// raised by instructions, special registers, sleep and the cycle count.
// The ISA never touches the exception model directly; the system level never
// decodes instructions.
#pragma once

#include "bus/bus.h"
#include "cpu/core_debug.h"
#include "cpu/memory_timing.h"
#include "cpu/mpu.h"
#include "time/event_queue.h"
#include "time/scheduled_event.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace sim {

class Scs;
class Dwt;
class Fpb;
class CoreSightBlock;
namespace isa {
class BlockCache;
struct Block;
}  // namespace isa

// Exception numbers of ARMv7-M; external interrupt n is kIrq0 + n.
namespace exc {
constexpr unsigned kReset = 1, kNmi = 2, kHardFault = 3, kMemManage = 4, kBusFault = 5, kUsageFault = 6, kSvCall = 11,
                   kDebugMonitor = 12, kPendSv = 14, kSysTick = 15, kIrq0 = 16;
}

// Configurable fault status register bits.
namespace cfsr {
constexpr uint32_t kIaccViol = 1u << 0, kDaccViol = 1u << 1, kMUnstkErr = 1u << 3, kMStkErr = 1u << 4,
                   kMmarValid = 1u << 7;
constexpr uint32_t kIbusErr = 1u << 8, kPreciseErr = 1u << 9, kImpreciseErr = 1u << 10, kUnstkErr = 1u << 11,
                   kStkErr = 1u << 12, kBfarValid = 1u << 15, kUndefInstr = 1u << 16, kInvState = 1u << 17,
                   kInvPc = 1u << 18, kNoCp = 1u << 19, kUnaligned = 1u << 24, kDivByZero = 1u << 25;
constexpr uint32_t kMLspErr = 1u << 5, kLspErr = 1u << 13;  // lazy FP state preservation
}  // namespace cfsr

// CONTROL.FPCA: the current context has used the FPU (an exception stacks
// an extended frame for it).
constexpr uint32_t kControlFpca = 1u << 2;
// S0-S15 and FPSCR: the FP part of an extended frame (plus a reserved word).
constexpr unsigned kFpFrameWords = 17;

// How an access treats a misaligned address: `Natural` faults only when
// CCR.UNALIGN_TRP is set (LDR, LDRH, STR, STRH); `Strict` always faults
// (LDM/STM/PUSH/POP, LDRD/STRD, LDREX/STREX, TBH's table is Natural).
enum class Align : uint8_t { Natural, Strict };

// Why the processor stopped stepping; the machine turns this into an exit.
// SystemReset: the program wrote AIRCR.SYSRESETREQ; the machine resets its
// devices and the core (Bus::reset_devices, Cpu::reset) and runs on.
// CoreReset: AIRCR.VECTRESET, a reset of the core alone (Cpu::reset), the
// chip's peripherals left as they are.
// DebugState: halting debug stopped the core (core_debug.h); it stays
// stopped, each step returning this at once, until the debugger resumes it.
enum class Halt : uint8_t { None, Breakpoint, Lockup, Exit, Debugger, SystemReset, CoreReset, DebugState };

class Cpu {
public:
    // The core owns its private peripherals (SCS with NVIC and SysTick, DWT);
    // map_private_peripherals() puts them on the bus.
    Cpu(Bus& bus, EventQueue& events);
    ~Cpu();
    Cpu(const Cpu&) = delete;
    Cpu& operator=(const Cpu&) = delete;

    // --- Architectural state, read and written directly by the ISA --------
    // r[13] is the active stack pointer (MSP or PSP, as CONTROL.SPSEL and the
    // mode select); r[15] holds the address of the instruction executing.
    std::array<uint32_t, 16> r{};
    bool n = false, z = false, c = false, v = false, q = false;
    uint8_t ge = 0;       // APSR.GE[3:0]
    uint8_t itstate = 0;  // EPSR IT bits [7:0], in the architecture's layout

    // FPv4-SP: S0-S31 (D0-D15 are their pairs) and FPSCR.
    std::array<uint32_t, 32> s{};
    uint32_t fpscr = 0;

    // The ISA sets this when the instruction it executed wrote the PC; the
    // step loop then does not advance past it.
    bool branched = false;

    // --- Kept by the ISA between instructions (isa/timing.h) ---------------
    // What the last instruction left for the timing of the next
    // (Decoded::timing_state): the registers its destination fields name,
    // which a single load's address waits for, and the target of a single
    // load, with which a single load or store right after it pipelines
    // unless its address uses that register.
    uint32_t isa_previous = 0;

    // --- Wait states of slow memory (cpu/memory_timing.h) ------------------
    // The board's timing of its slow memory, or null when every access takes
    // no wait state (the default).
    // Call again after changing the timing's figures.
    void set_memory_timing(MemoryTiming* timing);
    MemoryTiming* memory_timing() const { return memory_timing_; }
    // The fetch of the instruction at pc: a word not fetched already costs
    // its wait states. After a branch the fetch starts afresh.
    void account_fetch(uint32_t pc, bool wide) {
        if (!memory_timing_) return;
        const uint32_t first = pc & ~3u, last = (pc + (wide ? 2 : 0)) & ~3u;
        if (first != fetch_word_) cycles_ += memory_timing_->fetch_wait_states(first);
        if (last != first) cycles_ += memory_timing_->fetch_wait_states(last);
        fetch_word_ = last;
    }
    void refetch() { fetch_word_ = kNoFetchWord; }
    uint32_t data_wait_states(uint32_t addr) const {
        return memory_timing_ ? memory_timing_->data_wait_states(addr) : 0;
    }

    // --- Memory, with the architecture's faults ----------------------------
    // On failure the fault (BusFault PRECISERR with BFAR, or UsageFault
    // UNALIGNED) is raised and false is returned: the ISA abandons the
    // instruction at once, without further architectural effects.
    // Accesses inside RAM or flash go straight to host memory here; devices,
    // faults and traced accesses take the out-of-line path.
    bool read(uint32_t addr, unsigned size, uint32_t& value, Align align = Align::Natural) {
        if (const uint8_t* p = fast_data(addr, size, align, false)) [[likely]] {
            value = load_host(p, size);
            return true;
        }
        return slow_read(addr, size, value, align);
    }
    // The accesses of LDRT, STRT and the other unprivileged forms: checked
    // as unprivileged code's (MPU, PPB) whatever the mode; never fast.
    bool read_unprivileged(uint32_t addr, unsigned size, uint32_t& value) {
        unprivileged_access_ = true;
        const bool ok = slow_read(addr, size, value, Align::Natural);
        unprivileged_access_ = false;
        return ok;
    }
    bool write_unprivileged(uint32_t addr, unsigned size, uint32_t value) {
        unprivileged_access_ = true;
        const bool ok = slow_write(addr, size, value, Align::Natural);
        unprivileged_access_ = false;
        return ok;
    }
    bool write(uint32_t addr, unsigned size, uint32_t value, Align align = Align::Natural) {
        if (uint8_t* p = fast_data(addr, size, align, true)) [[likely]] {
            store_host(p, size, value);
            note_store(data_region_, addr, size);
            return true;
        }
        return slow_write(addr, size, value, align);
    }
    // An aligned access to RAM or flash that needs no fault, device or
    // hook; false, with nothing changed, for any other. The ISA's single
    // loads and stores try these first: they make no call, so their fast
    // path saves no registers. plain_wait_states() are the data wait states
    // of the memory the last of them (or plain_words) reached.
    bool plain_read(uint32_t addr, unsigned size, uint32_t& value) {
        const uint8_t* p = plain_data(addr, size, false);
        if (!p) return false;
        value = load_host(p, size);
        return true;
    }
    bool plain_write(uint32_t addr, unsigned size, uint32_t value) {
        uint8_t* p = plain_data(addr, size, true);
        if (!p) return false;
        store_host(p, size, value);
        note_store(data_region_, addr, size);
        return true;
    }
    // The host bytes of `count` (1 to 16) words from addr, each of which
    // plain_read() or plain_write() would admit, or null: LDM and STM
    // move them without a check per word. A store through them is followed
    // by plain_words_stored().
    uint8_t* plain_words(uint32_t addr, unsigned count, bool for_write) {
        return plain_data(addr, 4, for_write, 4 * count);
    }
    void plain_words_stored(uint32_t addr, unsigned count) { note_store(data_region_, addr, 4 * count); }
    uint32_t plain_wait_states() const { return data_region_.wait_states; }
    // Instruction fetch: false raises IBUSERR (MemManage IACCVIOL in an
    // execute-never region) when the instruction would execute.
    bool fetch16(uint32_t addr, uint16_t& halfword) {
        if (const uint8_t* p = fast_pointer(addr)) [[likely]] {
            halfword = uint16_t(load_host(p, 2));
            return true;
        }
        return slow_fetch16(addr, halfword);
    }
    // Host memory holding the four bytes at addr when they are RAM or flash
    // (the executor reads both halfwords of an instruction at once), else
    // nullptr. The bytes are those a fetch would see.
    const uint8_t* code_pointer(uint32_t addr) { return fast_pointer(addr); }
    // Whether the memory of the last code_pointer() that succeeded is RAM.
    bool code_writable() const { return code_region_.writable; }
    // Decoded code of RAM is kept while no store reaches it: marks the code
    // pages of [addr, addr + bytes), one region's memory, so that a store
    // into them begins a new block epoch and ends the running block.
    void mark_code(uint32_t addr, unsigned bytes) {
        if (!fast_pointer(addr) || !code_region_.code_pages) return;
        const FastRegion& f = code_region_;
        for (uint32_t page = code_page(f, addr); page <= code_page(f, addr + bytes - 1); ++page) f.code_pages[page] = 1;
    }

    // --- PC writes ---------------------------------------------------------
    // B, CBZ, ALU writes to PC: bit 0 is ignored.
    void branch_write_pc(uint32_t addr) { r[15] = addr & ~1u; }
    // BX, POP/LDM/LDR into PC: bit 0 selects the state (0 = INVSTATE on the
    // next instruction); in Handler mode 0xFxxxxxxx is an exception return.
    void bx_write_pc(uint32_t addr);
    // BLX (register): bit 0 selects the state as for BX, but the address is
    // never an exception return, whatever the mode.
    void blx_write_pc(uint32_t addr) {
        attention_.t_clear = !(addr & 1);
        if (attention_.t_clear) end_block();
        r[15] = addr & ~1u;
    }

    // --- Exceptions raised by instructions ---------------------------------
    void undefined();       // UsageFault UNDEFINSTR
    void no_coprocessor();  // UsageFault NOCP
    void invalid_state();   // UsageFault INVSTATE
    void divide_by_zero();  // UsageFault DIVBYZERO (only called with CCR.DIV_0_TRP set)
    void supervisor_call(uint8_t imm);
    void breakpoint(uint8_t imm);  // BKPT: semihosting, debugger or halt
    // BKPT as the chip takes it with halting debug off, called from
    // on_breakpoint: DFSR.BKPT, then DebugMonitor when DEMCR.MON_EN is set
    // and its priority preempts, else HardFault with HFSR.DEBUGEVT; at
    // HardFault or NMI priority the core locks up. Returns to the BKPT.
    void breakpoint_without_debugger();
    bool divide_by_zero_traps() const;

    // --- Floating point (fpu.cpp) ------------------------------------------
    // ExecuteFPCheck, before every FP instruction: NOCP unless CPACR grants
    // CP10 at the current privilege; the deferred save of a lazily stacked
    // context; with FPCCR.ASPEN, a new FP context (CONTROL.FPCA) starts with
    // FPSCR's modes from FPDSCR. False: a fault was raised, the instruction
    // has no effect.
    bool fp_check();
    bool fp_enabled() const;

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
    void instruction_barrier();  // ISB: pending state changes take effect now
    void data_barrier();         // DSB: writes still on their way complete

    // Exclusive monitor (LDREX/STREX/CLREX); cleared on exception entry/return.
    void set_exclusive(uint32_t addr) {
        exclusive_addr_ = addr;
        exclusive_ = true;
    }
    bool exclusive_passes(uint32_t addr) const { return exclusive_ && exclusive_addr_ == addr; }
    void clear_exclusive() { exclusive_ = false; }

    // Modelled time: the ISA adds each instruction's cost (isa/timing.h).
    // cycles() is the time base of SysTick and DWT CYCCNT and includes time
    // asleep: while the core sleeps the machine advances the EventQueue, and
    // the count catches up with it when the core wakes (or whenever the
    // machine adds the sleep itself with add_cycles).
    void add_cycles(uint64_t cycles) { cycles_ += cycles; }
    uint64_t cycles() const { return cycles_; }

    // --- System level ------------------------------------------------------
    uint32_t xpsr() const;
    // Any 9-bit IPSR is accepted, as a stacked xPSR or a debugger may hold
    // one; the exception tables bound every number they are given.
    void set_xpsr(uint32_t value);
    bool handler_mode() const { return ipsr_ != 0; }
    unsigned ipsr() const { return ipsr_; }
    bool thumb() const { return !attention_.t_clear; }

    // Runs one instruction, or one stage of taking an exception: stacking,
    // then (next step) the vector fetch of the most urgent exception pending
    // by then, so one arriving during stacking is taken late. Returns the
    // reason to stop, Halt::None to go on. A locked-up core returns Lockup.
    Halt step();
    // Steps until there is a reason to stop, the core sleeps, or the cycle
    // count reaches the next device event or `check_at`. Both are read anew
    // after every instruction, so what an instruction schedules or requests
    // is seen at once, exactly as with step() called in a loop. Code in RAM
    // and flash runs a basic block at a time (isa/blocks.h) unless
    // set_block_execution(false) chose stepping; both give the same
    // instructions, cycles, accesses and exceptions.
    Halt run(const uint64_t& check_at);
    void set_block_execution(bool on) { block_execution_ = on; }
    // Counting each decode entry's executions (isa::for_each_entry) costs
    // every instruction, so it is off unless asked for.
    void set_decode_counting(bool on) { decode_counting_ = on; }
    bool decode_counting() const { return decode_counting_; }
    // The processor's reset: SCS and DWT to their reset values, MSP and PC
    // from words 0 and 1 of the table at VTOR = 0 (the Thumb bit from bit 0),
    // LR 0xFFFFFFFF, Thread mode, masks and CONTROL 0. An unreadable table
    // locks the core up. The counters (cycles, instructions) go on.
    void reset();

    uint64_t instructions() const { return instructions_; }
    uint64_t exceptions_taken() const { return exceptions_taken_; }
    // The latest exception entry's stacking: the instruction executing
    // when the exception came (for a fault, the faulting one), whether
    // writing its frame faulted (its stacked pc is then not to be read), and
    // the cycle it began at (a sleeping core's wake-up).
    struct Stacking {
        uint32_t executing_pc = 0;
        unsigned number = 0;
        bool faulted = false;
        uint64_t cycle = 0;
    };
    const Stacking& last_stacking() const { return last_stacking_; }
    // WFI/WFE (or SLEEPONEXIT) with nothing to wake on: the machine advances
    // time to the next event instead of stepping.
    bool sleeping() const { return attention_.sleeping; }
    // A device resets the system (the watchdog): the run stops with
    // Halt::SystemReset before the next instruction, as after SYSRESETREQ.
    void request_system_reset() {
        attention_.halt = Halt::SystemReset;
        end_block();
    }

    bool locked_up() const { return attention_.locked_up; }

    // --- Halting debug (core_debug.h, fpb.h) --------------------------------
    CoreDebug& core_debug() { return core_debug_; }
    const CoreDebug& core_debug() const { return core_debug_; }
    // Enters debug state at the next instruction boundary (a sleeping core
    // wakes into it) with these DFSR reasons; leaves it, stepping one
    // instruction first when DHCSR.C_STEP says so.
    void enter_debug_state(uint32_t dfsr);
    void leave_debug_state();
    // A system reset is on its way (SYSRESETREQ, the watchdog, a debugger).
    bool reset_requested() const { return attention_.halt == Halt::SystemReset || attention_.halt == Halt::CoreReset; }
    // The FPB's instruction comparators changed: whether any can match.
    void set_breakpoint_unit_armed(bool armed) {
        fpb_armed_ = armed;
        end_block();
    }
    // The FPB's match at this address (set by the board's FPB device).
    std::function<bool(uint32_t pc)> breakpoint_unit_matches;

    // The System Control Space device (0xE000E000, 0x1000 bytes: NVIC, SCB,
    // SysTick, CoreDebug DEMCR) is also the machine's IrqSink; the DWT sits at
    // 0xE0001000. map_private_peripherals() maps both at those addresses.
    Scs& scs() { return *scs_; }
    const Scs& scs() const { return *scs_; }
    Dwt& dwt() { return *dwt_; }
    void map_private_peripherals();
    // The MPU's registers changed: the memory paths look at it afresh.
    void mpu_changed();

    // Both stack pointers whatever the mode, for debuggers and dumps.
    uint32_t sp_main() const { return process_stack_active() ? msp_ : r[13]; }
    uint32_t sp_process() const { return process_stack_active() ? r[13] : psp_; }

    // Core and special registers (--dump-state); the SCS and DWT dump with
    // the other devices through Bus::dump_devices.
    void dump(std::string& out) const;

    // Machine hooks. on_breakpoint decides what BKPT does (semihosting,
    // debugger, halt); without it BKPT halts. The others are null unless
    // tracing. on_exception gets ("entry", number, SP after stacking),
    // ("return", number returned from, return address) and ("tailchain",
    // number entered, SP of the frame kept). on_memory sees the data accesses
    // of instructions (not fetches or stacking) that succeed.
    std::function<Halt(Cpu&, uint8_t imm)> on_breakpoint;
    std::function<void()> on_reset_request;          // AIRCR.SYSRESETREQ written, before the reset
    std::function<void(bool asleep)> on_sleep;       // the core went to sleep (WFI, WFE) or woke
    std::function<void(const Cpu&)> on_instruction;  // before each instruction
    std::function<void(const char* what, unsigned number, uint32_t addr)> on_exception;
    std::function<void(bool write, unsigned size, uint32_t addr, uint32_t value)> on_memory;

private:
    friend class Scs;
    friend class Nvic;
    friend class SysTick;
    friend class Dwt;
    friend class CoreDebug;

    // Modelled now: the cycle count, or the event queue's time while asleep.
    uint64_t time() const { return cycles_ > events_.now() ? cycles_ : events_.now(); }

    // --- Memory (cpu.cpp) ---
    // A memory region reachable without the bus. `limit` is its size less 3,
    // so that one compare admits every access of up to 4 bytes; accesses in
    // the last 3 bytes go through the bus, which handles them the same way.
    // Writable memory has a flag per code page (origin: the memory's base,
    // which an MPU window does not move), set while a block may hold
    // decoded code from it. A region lies wholly inside or outside the slow
    // memory (MemoryTiming): its data accesses wait `wait_states`.
    struct FastRegion {
        uint32_t base = 0, limit = 0;
        uint8_t* host = nullptr;
        bool writable = false;
        uint8_t wait_states = 0;
        uint8_t* code_pages = nullptr;
        uint32_t origin = 0;
    };
    static constexpr unsigned kCodePageShift = 6;
    static uint32_t code_page(const FastRegion& f, uint32_t addr) { return (addr - f.origin) >> kCodePageShift; }
    // After a store of up to four bytes that `f` served.
    void note_store(const FastRegion& f, uint32_t addr, unsigned size) {
        const uint32_t first = code_page(f, addr), last = code_page(f, addr + size - 1);
        if ((f.code_pages[first] | f.code_pages[last]) != 0) [[unlikely]] {
            f.code_pages[first] = f.code_pages[last] = 0;
            code_stored();
        }
    }
    void code_stored() {
        ++block_epoch_;
        end_block();
    }
    // The running block stops after this instruction: whatever sets
    // attention_ while it runs calls this too.
    void end_block() { block_limit_ = 0; }
    // The region that served the last access of each kind is tried first:
    // code and data each stay mostly in one region.
    static uint8_t* in_region(const FastRegion& f, uint32_t addr, bool for_write) {
        return addr - f.base < f.limit && (f.writable || !for_write) ? f.host + (addr - f.base) : nullptr;
    }
    uint8_t* fast_pointer(uint32_t addr) {
        if (uint8_t* p = in_region(code_region_, addr, false)) [[likely]]
            return p;
        return find_fast(code_region_, addr, false);
    }
    // A data access that needs neither a fault, a device nor the memory hook.
    uint8_t* fast_data(uint32_t addr, unsigned size, Align align, bool for_write) {
        if ((addr & (size - 1)) != 0 && (align == Align::Strict || unaligned_traps())) return nullptr;
        if (on_memory) return nullptr;
        return data_pointer(addr, for_write);
    }
    uint8_t* data_pointer(uint32_t addr, bool for_write) {
        if (uint8_t* p = in_region(data_region_, addr, for_write)) [[likely]]
            return p;
        // Code often reads its literals between accesses to RAM: the
        // region before the last stays at hand.
        std::swap(data_region_, other_data_region_);
        if (uint8_t* p = in_region(data_region_, addr, for_write)) return p;
        return find_fast(data_region_, addr, for_write);
    }
    // data_pointer() without the region search, for `span` bytes of
    // accesses of `size` from addr in one region.
    uint8_t* plain_data(uint32_t addr, unsigned size, bool for_write, unsigned span = 0) {
        if ((addr & (size - 1)) != 0 || on_memory) return nullptr;
        const uint32_t last = span > size ? addr + span - size : addr;
        uint8_t* p = in_region(data_region_, addr, for_write);
        if (p && in_region(data_region_, last, for_write)) [[likely]]
            return p;
        if (!in_region(other_data_region_, addr, for_write) || !in_region(other_data_region_, last, for_write))
            return nullptr;
        std::swap(data_region_, other_data_region_);
        return in_region(data_region_, addr, for_write);
    }
    // Looks addr up in every fast region; a hit becomes `last`.
    uint8_t* find_fast(FastRegion& last, uint32_t addr, bool for_write);
    static uint32_t load_host(const uint8_t* p, unsigned size) {
        switch (size) {
        case 1: return *p;
        case 2: {
            uint16_t v;
            std::memcpy(&v, p, 2);
            return v;
        }
        default: {
            uint32_t v;
            std::memcpy(&v, p, 4);
            return v;
        }
        }
    }
    static void store_host(uint8_t* p, unsigned size, uint32_t value) {
        switch (size) {
        case 1: *p = uint8_t(value); break;
        case 2: {
            const uint16_t v = uint16_t(value);
            std::memcpy(p, &v, 2);
            break;
        }
        default: std::memcpy(p, &value, 4); break;
        }
    }
    bool unaligned_traps() const;
    bool fetchable(uint32_t addr);
    bool slow_read(uint32_t addr, unsigned size, uint32_t& value, Align align);
    bool slow_write(uint32_t addr, unsigned size, uint32_t value, Align align);
    bool slow_fetch16(uint32_t addr, uint16_t& halfword);
    bool bus_read(uint32_t addr, unsigned size, uint32_t& value);
    bool bus_write(uint32_t addr, unsigned size, uint32_t value);
    void data_bus_fault(uint32_t addr);
    // A store to a bufferable region of the default memory map went through
    // the write buffer: its bus error comes back as an imprecise BusFault
    // once the buffer drains, after the store has completed.
    bool write_buffered(uint32_t addr) const;
    void buffered_write_failed();
    void imprecise_bus_fault();
    void data_access_violation(uint32_t addr);  // MemManage DACCVIOL with MMFAR
    // Stacking, unstacking and vector reads: no alignment checks, no hooks.
    bool system_read(uint32_t addr, uint32_t& value);
    bool system_write(uint32_t addr, uint32_t value);
    // Stacking and unstacking: the MPU's check, then the above. The CFSR
    // bits of a failure (MemManage MSTKERR/MUNSTKERR or BusFault
    // STKERR/UNSTKERR) are or-ed into `fault`; an access the MPU refuses
    // touches nothing.
    void stack_write(uint32_t addr, uint32_t value, uint32_t& fault);
    void stack_read(uint32_t addr, uint32_t& value, uint32_t& fault);
    // The MPU when it applies now (enabled, and not bypassed at negative
    // priority): whether the access at addr is allowed.
    bool mpu_allows(uint32_t addr, unsigned size, Mpu::Access access);
    bool mpu_applies() const;
    // A fast region found for addr, cut to the addresses where the MPU
    // decides as it does for addr; false when it refuses the access.
    bool mpu_narrow(FastRegion& region, uint32_t addr, bool fetch, bool for_write);
    // A fast region cut to its addresses in [low, high].
    static void narrow(FastRegion& region, uint32_t low, uint32_t high);
    // A fast region cut to the side of the slow memory's bounds addr lies on,
    // with its data wait states.
    void timing_narrow(FastRegion& region, uint32_t addr) const;
    // Privilege or execution priority changed: regions cut for the MPU
    // under the old ones no longer hold.
    // Blocks found unchanged are checked against the new windows too.
    void forget_mpu_windows() {
        if (mpu_on_) {
            code_region_ = data_region_ = other_data_region_ = FastRegion{};
            ++block_epoch_;
        }
    }
    bool privileged() const { return ipsr_ != 0 || (control_ & 1) == 0; }
    // The privilege a data access is checked with.
    bool access_privileged() const { return privileged() && !unprivileged_access_; }

    // --- Stack pointers ---
    bool process_stack_active() const { return ipsr_ == 0 && (control_ & 2) != 0; }
    // Call after changing ipsr_ or CONTROL.SPSEL: swaps the banked SP into r[13].
    void select_stack(bool was_process);
    void set_sp_main(uint32_t value);
    void set_sp_process(uint32_t value);

    // --- Exception model (exceptions.cpp) ---
    int execution_priority(bool ignore_primask = false) const;
    // Pends a synchronous exception (fault, SVC) or one derived from stacking,
    // unstacking or a vector read, escalated to HardFault (HFSR.FORCED) when
    // it is disabled or cannot preempt. False when the core locked up instead.
    bool pend_synchronous(unsigned number);
    // A fault of the executing instruction: status bits, then as above; the
    // instruction is abandoned and the exception returns to it.
    void raise_fault(unsigned number, uint32_t cfsr_bits);
    void lock_up() {
        attention_.locked_up = true;
        end_block();
    }
    // DEMCR.MON_STEP with MON_EN: keeps every step on the attention path,
    // which pends DebugMonitor after each instruction it could preempt.
    bool monitor_stepping() const;
    void monitor_step();
    // Pending, enable, priority or masks changed: look for an exception to
    // take and for the end of a sleep.
    void exception_state_changed(bool became_pending = false);
    bool wakes_from_sleep() const;
    void sleep(bool for_event);
    void wake();
    unsigned preempting_exception() const;  // 0: none
    void begin_entry();                     // stacking
    void finish_entry();                    // late arrival, vector fetch
    void enter_handler(unsigned number, const char* how);
    // The CFSR bits of a stacking failure, 0 when the frame is written.
    uint32_t push_frame();
    uint32_t write_frame(uint32_t frame, uint32_t stacked_xpsr);
    void set_apsr_epsr(uint32_t value);  // the flags, ITSTATE and T of an xPSR value
    void exception_return(uint32_t exc_return);
    void tail_chain(unsigned number, uint32_t exc_return);
    // An exception that became pending while the last return unstacked
    // (its event fell within the return's cycles) is a late arrival.
    bool arrived_during_unstacking() const;
    void tail_chain_from_unstacking(unsigned number);
    void deactivate(unsigned number);
    void refresh_fast_regions();
    // --- FP part of the exception model (fpu.cpp) ---
    // An extended frame's FP words at `at` (frame + 0x20): written now
    // without FPCCR.LSPEN, else only reserved, FPCAR and FPCCR recording
    // where and how to save them later (LSPACT). Returns stacking faults.
    uint32_t stack_fp_context(uint32_t at);
    // Unstacking: the FP words unless a lazy save is still pending (then
    // the registers hold them). Returns unstacking faults.
    struct FpFrame {
        std::array<uint32_t, kFpFrameWords> words{};
        bool read = false;
    };
    uint32_t read_fp_context(uint32_t at, FpFrame& frame);
    void restore_fp_context(const FpFrame& frame);
    bool preserve_fp_state();  // PreserveFPState, from fp_check

    Bus& bus_;
    EventQueue& events_;
    std::unique_ptr<Scs> scs_;
    std::unique_ptr<Dwt> dwt_;
    std::unique_ptr<Fpb> fpb_;
    std::unique_ptr<CoreSightBlock> rom_table_, itm_;
    uint32_t msp_ = 0, psp_ = 0;  // the inactive stack pointer lives here
    uint32_t primask_ = 0, basepri_ = 0, faultmask_ = 0, control_ = 0;
    unsigned ipsr_ = 0;
    bool exclusive_ = false;
    bool unprivileged_access_ = false;  // during an LDRT-class access
    uint32_t exclusive_addr_ = 0;
    uint64_t cycles_ = 0;
    ScheduledEvent write_buffer_error_;          // an imprecise BusFault on its way
    static constexpr uint32_t kNoFetchWord = 1;  // no aligned word: the next fetch waits
    // While a block runs not Exact: its last instruction's word, once it ends.
    static constexpr uint32_t kBlockFetchWord = 3;
    MemoryTiming* memory_timing_ = nullptr;
    uint32_t fetch_word_ = kNoFetchWord;
    uint64_t instructions_ = 0;
    uint64_t exceptions_taken_ = 0;
    CoreDebug core_debug_{*this};
    bool fpb_armed_ = false;
    bool debug_step_pending_ = false;  // resumed with C_STEP: halt after one instruction
    bool sleep_is_wfe_ = false;
    bool event_register_ = false;

    // Everything that takes step() off its straight path, before or after an
    // instruction. While instructions simply run all eight bytes are clear,
    // which any() tests with one load; the straight path stores none of them,
    // so that load never waits for narrower stores to the same bytes.
    struct alignas(8) Attention {
        bool locked_up = false;
        bool entry_stacked = false;    // frame pushed, handler not yet entered
        bool check_exceptions = true;  // something may have become takeable
        bool sleeping = false;
        bool t_clear = false;  // EPSR.T is 0: the next instruction faults INVSTATE
        // The instruction did not complete (fault, or a halt at BKPT): PC and
        // ITSTATE go back to restart_pc_ / restart_itstate_.
        bool restart = false;
        bool exc_return_requested = false;
        Halt halt = Halt::None;
        bool any() const {
            uint64_t bytes;
            std::memcpy(&bytes, this, sizeof bytes);
            return bytes != 0;
        }
    };
    static_assert(sizeof(Attention) == 8 && sizeof(Halt) == 1);
    Attention attention_;
    // The body of step(), inlined into both step() and run().
    [[gnu::always_inline]] inline Halt step_once();
    Halt run_steps(const uint64_t& check_at);
    // kHooked: on_instruction or decode counting watches each instruction.
    // kWaitStates: memory may have wait states (set_memory_timing).
    template <bool kHooked, bool kWaitStates>
    Halt run_blocks(const uint64_t& check_at);
    // How a block's fetches are timed. Free: they take no time (no memory
    // timing). Uniform: every word the block fetches waits the same and
    // changes nothing, so each instruction adds its Decoded::fetch_words
    // times that; Waitless: the same with no wait. Lines: only the first
    // word fetched of each line (Decoded::line_starts) is asked about.
    // Exact: every fetch is.
    enum class Fetch : uint8_t { Free, Waitless, Uniform, Lines, Exact };
    // A block of memory that may wait, its fetches timed as cheaply as the
    // timing allows (MemoryTiming::waits).
    template <bool kHooked>
    void run_timed_block(const isa::Block& block);
    template <bool kHooked, Fetch kFetch, bool kOutsideIt>
    void run_block(const isa::Block& block, uint32_t word_wait);
    template <bool kHooked, Fetch kFetch>
    void run_block(const isa::Block& block, uint32_t word_wait);
    // Runs the parts of step() that attention_ asks for; true when the step
    // ends there with `result`.
    bool attend_before(Halt& result);
    Halt attend_after();

    // Per-instruction bookkeeping of step().
    uint32_t insn_pc_ = 0;
    uint8_t insn_itstate_ = 0;
    uint64_t insn_cycles_ = 0;  // the cycle count when it began
    uint32_t restart_pc_ = 0;
    uint8_t restart_itstate_ = 0;
    uint32_t exc_return_value_ = 0;

    unsigned entry_number_ = 0;
    Stacking last_stacking_;

    // The last exception return that unstacked, until anything else runs.
    struct Unstacking {
        uint64_t instructions = ~uint64_t{0}, cycles = 0;
        uint32_t frame = 0, exc_return = 0;
        bool to_process = false;
    };
    Unstacking unstacking_;

    // DEMCR.MON_STEP: whether the last step began where DebugMonitor could
    // preempt, and the instruction count then.
    bool monitor_step_armed_ = false;
    uint64_t monitor_step_from_ = 0;

    // Block execution: the cache, made on first use, and the cycle count
    // blocks run below: the next event or check point, or 0 once the last
    // instruction ended the block (end_block): it reached beyond RAM and
    // flash (a device, the SCS, a fault), which may schedule an event or
    // stop the run, or it stored into code. One compare tests both.
    bool block_execution_ = true;
    bool decode_counting_ = false;
    uint64_t block_limit_ = 0;
    // isa::BlockCache: begun at every run, every write beyond RAM and flash,
    // every store into a code page, every BKPT (semihosting writes memory)
    // and whenever the MPU's windows change.
    uint64_t block_epoch_ = 0;
    std::unique_ptr<isa::BlockCache> blocks_;

    std::array<FastRegion, 4> fast_{};
    std::array<std::vector<uint8_t>, 4> code_pages_;
    FastRegion code_region_, data_region_, other_data_region_;
    size_t fast_count_ = 0;
    bool mpu_on_ = false;  // MPU_CTRL.ENABLE: fast regions follow its windows
    size_t fast_memories_seen_ = ~size_t{0};
};

}  // namespace sim
