// The core's step loop, reset, memory services with their faults, PC writes
// and sleep. The exception model proper is in exceptions.cpp, the special
// registers in special_registers.cpp.
#include "cpu/cpu.h"

#include "cpu/core_debug.h"
#include "cpu/dwt.h"
#include "cpu/fpb.h"
#include "cpu/rom_table.h"
#include "cpu/exception_timing.h"
#include "cpu/scs.h"
#include "isa/blocks.h"
#include "isa/execute.h"

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <iterator>
#include <utility>

namespace sim {

static_assert(std::endian::native == std::endian::little, "guest memory is accessed in host byte order");

namespace {

constexpr uint32_t kPpbBase = 0xE0000000, kPpbEnd = 0xE0100000;
constexpr uint32_t kStir = Scs::kBase + 0xF00;

// Regions of the default memory map that never hold instructions
// (Peripheral, Device, System): a fetch there is a MemManage fault.
bool execute_never(uint32_t addr) { return (addr >= 0x40000000 && addr < 0x60000000) || addr >= 0xA0000000; }

}  // namespace

Cpu::Cpu(Bus& bus, EventQueue& events)
    : bus_(bus),
      events_(events),
      scs_(std::make_unique<Scs>(*this, events)),
      dwt_(std::make_unique<Dwt>(*this)),
      fpb_(std::make_unique<Fpb>(*this)),
      rom_table_(std::make_unique<CoreSightBlock>("ROM table", kRomTableIds, rom_table::entries())),
      itm_(std::make_unique<CoreSightBlock>("ITM", kItmIds, std::vector<uint32_t>{})),
      write_buffer_error_(events) {}

Cpu::~Cpu() = default;

void Cpu::set_memory_timing(MemoryTiming* timing) {
    memory_timing_ = timing;
    fetch_word_ = kNoFetchWord;
    code_region_ = data_region_ = other_data_region_ = FastRegion{};  // their wait states change
    if (blocks_) blocks_->forget();
}

void Cpu::map_private_peripherals() {
    bus_.map_device(Scs::kBase, *scs_);
    bus_.map_device(Dwt::kBase, *dwt_);
    bus_.map_device(Fpb::kBase, *fpb_);
    bus_.map_device(rom_table::kBase, *rom_table_);
    bus_.map_device(rom_table::kItmBase, *itm_);
}

void Cpu::mpu_changed() {
    mpu_on_ = true;
    forget_mpu_windows();
    mpu_on_ = scs_->mpu.enabled();
}

void Cpu::reset() {
    write_buffer_error_.cancel();
    scs_->reset();
    dwt_->reset();
    r.fill(0);
    s.fill(0);
    fpscr = 0;
    n = z = c = v = q = false;
    ge = 0;
    itstate = 0;
    primask_ = basepri_ = faultmask_ = control_ = 0;
    ipsr_ = 0;
    msp_ = psp_ = 0;
    exclusive_ = false;
    event_register_ = false;
    attention_ = Attention{};
    mpu_on_ = false;
    refresh_fast_regions();

    r[14] = 0xFFFFFFFF;
    uint32_t sp = 0, pc = 0;
    if (!system_read(scs_->scb.vtor, sp) || !system_read(scs_->scb.vtor + 4, pc)) {
        lock_up();
        return;
    }
    r[13] = sp & ~3u;
    r[15] = pc & ~1u;
    attention_.t_clear = !(pc & 1);
    // The core leaves debug state at a reset (DHCSR's C_DEBUGEN and the
    // catches survive it); it halts again only by the vector catch.
    core_debug_.was_reset();
    // Vector catch on core reset: halted before the first instruction.
    if (core_debug_.enabled() && (scs_->scb.demcr & VectorCatch::kCoreReset)) enter_debug_state(Dfsr::kVCatch);
}

void Cpu::enter_debug_state(uint32_t dfsr) {
    core_debug_.enter(dfsr);
    debug_step_pending_ = false;
    attention_.locked_up = false;  // a debugger may halt a locked-up core and move its PC
    if (attention_.sleeping) wake();
    attention_.halt = Halt::DebugState;
    end_block();
}

void Cpu::leave_debug_state() {
    core_debug_.leave();
    if (attention_.halt == Halt::DebugState) attention_.halt = Halt::None;
    debug_step_pending_ = core_debug_.stepping();
    attention_.check_exceptions = true;
    end_block();
}

Halt Cpu::step_once() {
    if (attention_.any()) [[unlikely]] {
        if (Halt result; attend_before(result)) return result;
    }
    insn_pc_ = r[15];
    insn_itstate_ = itstate;
    insn_cycles_ = cycles_;
    if (attention_.t_clear) [[unlikely]] {
        invalid_state();
    } else {
        // The FPB halts before the instruction at a comparator's address.
        if (fpb_armed_ && core_debug_.enabled() && !debug_step_pending_ && breakpoint_unit_matches(r[15]))
            [[unlikely]] {
            enter_debug_state(Dfsr::kBkpt);
            return Halt::DebugState;
        }
        // An instruction whose fetch faults never reaches the trace.
        if (on_instruction && fetchable(r[15])) [[unlikely]]
            on_instruction(*this);
        isa::execute(*this);
        ++instructions_;
    }
    if (attention_.any()) [[unlikely]]
        return attend_after();
    return Halt::None;
}

Halt Cpu::step() { return step_once(); }

Halt Cpu::run(const uint64_t& check_at) {
    if (!block_execution_ || fpb_armed_ || debug_step_pending_) return run_steps(check_at);
    if (!blocks_) blocks_ = std::make_unique<isa::BlockCache>();
    ++block_epoch_;  // the loader or a debugger may have written flash since
    if (on_instruction || decode_counting_) return run_blocks<true, true>(check_at);
    return memory_timing_ ? run_blocks<false, true>(check_at) : run_blocks<false, false>(check_at);
}

Halt Cpu::run_steps(const uint64_t& check_at) {
    for (;;) {
        const Halt halt = step_once();
        if (halt != Halt::None || attention_.sleeping) return halt;
        events_.advance_to(cycles_);
        if (cycles_ >= events_.next_due() || cycles_ >= check_at) return Halt::None;
    }
}

// Waitless when the cache holds every line of the block, as it was last
// found to (Block::held_in) or is found to now.
template <bool kHooked>
[[gnu::always_inline]] inline void Cpu::run_timed_block(const isa::Block& block) {
    using enum MemoryTiming::Waits;
    Fetch fetch = Fetch::Exact;
    uint32_t wait = 0;
    if (!kHooked) {
        const MemoryTiming& timing = *memory_timing_;
        if (!block.slow)
            fetch = Fetch::Waitless;
        else if (timing.waits() == Fixed)
            fetch = (wait = timing.fixed_wait()) ? Fetch::Uniform : Fetch::Waitless;
        else if (timing.waits() == Each)
            fetch = Fetch::Exact;
        else if (block.held_in == timing.changes())
            fetch = Fetch::Waitless;
        else if (timing.holds(block.first_line, block.last_line))
            fetch = Fetch::Waitless, block.held_in = timing.changes();
        // When the instruction before fetched the first word, its line must
        // be there for the words after it to be hits.
        else if (fetch_word_ != (block.pc & ~3u) || timing.holds(block.first_line, block.first_line))
            fetch = Fetch::Lines;
    }
    switch (fetch) {
    case Fetch::Waitless: run_block<kHooked, Fetch::Waitless>(block, 0); break;
    case Fetch::Uniform: run_block<kHooked, Fetch::Uniform>(block, wait); break;
    case Fetch::Lines: run_block<kHooked, Fetch::Lines>(block, 0); break;
    default: run_block<kHooked, Fetch::Exact>(block, 0); break;
    }
}

// Whole blocks while nothing needs attention; a step otherwise (exception
// entry, sleep, code outside RAM and flash). Each block instruction ends
// exactly as step_once() ends it, so the two loops stop at the same
// instruction boundaries. Only a block that reaches a device or needs
// attention can change the next event or the check point (devices stop the
// machine from their accesses or events, semihosting from a BKPT, which
// ends its block), so blocks run on between those without a look at the
// event queue; event time follows the core once they stop.
template <bool kHooked, bool kWaitStates>
Halt Cpu::run_blocks(const uint64_t& check_at) {
    for (;;) {
        const isa::Block* block = attention_.any() ? nullptr : blocks_->find(*this, r[15], block_epoch_);
        if (!block) {
            const Halt halt = step_once();
            if (halt != Halt::None || attention_.sleeping) return halt;
        } else {
            block_limit_ = std::min(events_.next_due(), check_at);
            do {
                if constexpr (kWaitStates)
                    run_timed_block<kHooked>(*block);
                else
                    run_block<kHooked, Fetch::Free>(*block, 0);
            } while (!attention_.any() && cycles_ < block_limit_ &&
                     (block = blocks_->find(*this, r[15], block_epoch_)));
            if (attention_.any()) {
                const Halt halt = attend_after();
                if (halt != Halt::None || attention_.sleeping) return halt;
            }
        }
        events_.advance_to(cycles_);
        if (cycles_ >= events_.next_due() || cycles_ >= check_at) return Halt::None;
    }
}

template <bool kHooked, Cpu::Fetch kFetch>
void Cpu::run_block(const isa::Block& block, uint32_t word_wait) {
    if (itstate == 0 && !block.has_it)
        run_block<kHooked, kFetch, true>(block, word_wait);
    else
        run_block<kHooked, kFetch, false>(block, word_wait);
}

// Runs the block's instructions until one branches, needs attention (a
// fault, an exception return, a halt, something pended), reaches beyond
// RAM and flash, or the cycle count reaches block_limit_; then returns with that
// instruction complete, as step_once() would before its attend_after().
// Event time is brought up to the core only where a device could see it:
// before an access beyond RAM and flash (bus_read, bus_write: to the
// instruction's start, as stepping leaves it), and once blocks stop.
// A block's fetches are timed as the exact timing would: its first word is
// free when the instruction before fetched it, and the fetch state it
// leaves is its last instruction's word (or none, after a branch).
template <bool kHooked, Cpu::Fetch kFetch, bool kOutsideIt>
void Cpu::run_block(const isa::Block& block, uint32_t word_wait) {
    const isa::Decoded* op = block.ops.data();
    const isa::Decoded* const end = op + block.count;
    if constexpr (kOutsideIt) insn_itstate_ = 0;  // and stays so
    constexpr bool kTracked = kFetch != Fetch::Free && kFetch != Fetch::Exact;
    // The instruction before fetched the first word: the first instruction
    // does not fetch it again.
    const bool continued = kTracked && fetch_word_ == (block.pc & ~3u);
    uint32_t fetched_already = kFetch == Fetch::Uniform && continued ? word_wait : 0;
    unsigned not_asked = continued ? 1 : 0;
    if constexpr (kTracked) fetch_word_ = kBlockFetchWord;
    for (;;) {
        insn_pc_ = r[15];
        if constexpr (!kOutsideIt) insn_itstate_ = itstate;
        insn_cycles_ = cycles_;
        if constexpr (kHooked) {
            if (on_instruction) on_instruction(*this);
        }
        if constexpr (kFetch == Fetch::Uniform) {
            cycles_ += op->fetch_words * word_wait - fetched_already;
            fetched_already = 0;
        }
        if constexpr (kFetch == Fetch::Lines) {
            if (const unsigned starts = op->line_starts & ~not_asked) [[unlikely]] {
                if (starts & 1) cycles_ += memory_timing_->fetch_wait_states(insn_pc_ & ~3u);
                if (starts & 2) cycles_ += memory_timing_->fetch_wait_states((insn_pc_ + 2) & ~3u);
            }
            not_asked = 0;
        }
        const bool stopped = isa::run_decoded<kOutsideIt, kFetch == Fetch::Exact, kHooked>(*this, *op);
        if constexpr (kHooked) ++instructions_;
        // What needs attention ends the block as well (end_block).
        if (stopped || cycles_ >= block_limit_ || op + 1 == end) break;
        ++op;
    }
    // Counted once the block stops: no instruction of it reads the count.
    if constexpr (!kHooked) instructions_ += static_cast<uint64_t>(op - block.ops.data()) + 1;
    if constexpr (kTracked) {
        if (fetch_word_ == kBlockFetchWord) fetch_word_ = (insn_pc_ + op->length - 2) & ~3u;
    }
}

bool Cpu::attend_before(Halt& result) {
    result = Halt::None;
    // Left by a fault raised between steps (by a debugger or a test): the
    // next instruction starts afresh.
    attention_.restart = attention_.exc_return_requested = false;
    if (attention_.locked_up) {
        result = Halt::Lockup;
        return true;
    }
    if (attention_.halt == Halt::DebugState && core_debug_.halted()) {
        result = Halt::DebugState;
        return true;
    }
    if (attention_.halt != Halt::None) {  // e.g. SYSRESETREQ from a debugger
        result = std::exchange(attention_.halt, Halt::None);
        return true;
    }
    if (attention_.entry_stacked) {
        finish_entry();
        result = attention_.locked_up ? Halt::Lockup : Halt::None;
        return true;
    }
    if (attention_.check_exceptions) {
        if (monitor_stepping()) monitor_step();
        if (const unsigned number = preempting_exception(); number && arrived_during_unstacking()) {
            tail_chain_from_unstacking(number);
            result = attention_.locked_up ? Halt::Lockup : Halt::None;
            return true;
        }
        if (preempting_exception()) {
            begin_entry();
            result = attention_.locked_up ? Halt::Lockup : Halt::None;
            return true;
        }
        attention_.check_exceptions = monitor_stepping() || debug_step_pending_;
    }
    return attention_.sleeping;
}

Halt Cpu::attend_after() {
    if (std::exchange(attention_.exc_return_requested, false) && !attention_.restart)
        exception_return(exc_return_value_);
    if (std::exchange(attention_.restart, false)) {
        r[15] = restart_pc_;
        itstate = restart_itstate_;
    } else if (debug_step_pending_ && attention_.halt == Halt::None) {
        core_debug_.retired();
        enter_debug_state(Dfsr::kHalted);
    }
    if (attention_.locked_up) return Halt::Lockup;
    // Debug state lasts until the debugger ends it (leave_debug_state).
    return attention_.halt == Halt::DebugState ? Halt::DebugState : std::exchange(attention_.halt, Halt::None);
}

// --- Memory -----------------------------------------------------------------

void Cpu::refresh_fast_regions() {
    const auto& memories = bus_.memories();
    fast_count_ = 0;
    for (const Bus::Memory& m : memories) {
        if (fast_count_ == fast_.size()) break;
        std::vector<uint8_t>& pages = code_pages_[fast_count_];
        pages.assign(m.writable ? (uint64_t{m.size} + (1u << kCodePageShift) - 1) >> kCodePageShift : 0, 0);
        fast_[fast_count_++] = {
            m.base, m.size > 3 ? m.size - 3 : 0, bus_.host_pointer(m.base, m.size), m.writable, 0, pages.data(),
            m.base};
    }
    ++block_epoch_;  // the code pages start afresh
    fast_memories_seen_ = memories.size();
    code_region_ = data_region_ = other_data_region_ = FastRegion{};
}

uint8_t* Cpu::find_fast(FastRegion& last, uint32_t addr, bool for_write) {
    for (size_t i = 0; i < fast_count_; ++i) {
        if (uint8_t* p = in_region(fast_[i], addr, for_write)) {
            last = fast_[i];
            if (memory_timing_) timing_narrow(last, addr);
            if (!mpu_on_) return p;
            // Cut to the MPU's window, the access must still lie wholly inside.
            if (!mpu_narrow(last, addr, &last == &code_region_, for_write)) {
                last = FastRegion{};
                return nullptr;
            }
            return in_region(last, addr, for_write);
        }
    }
    return nullptr;
}

// The execution priority is negative only under FAULTMASK or with NMI or
// HardFault active, which is all the MPU asks of it: no scan of the
// exceptions for every access.
bool Cpu::mpu_applies() const {
    const Mpu& mpu = scs_->mpu;
    const Nvic& nvic = scs_->nvic;
    const bool negative = faultmask_ || nvic.active(exc::kNmi) || nvic.active(exc::kHardFault);
    return mpu.applies(negative ? -1 : 0);
}

bool Cpu::mpu_narrow(FastRegion& region, uint32_t addr, bool fetch, bool for_write) {
    const Mpu& mpu = scs_->mpu;
    if (!mpu_applies()) return true;
    using Access = Mpu::Access;
    const Mpu::Decision d = mpu.check(addr,
                                      fetch       ? Access::Execute
                                      : for_write ? Access::Write
                                                  : Access::Read,
                                      privileged());
    if (!d.allowed) return false;
    // Reads found the region: writes may go on in it only where allowed too.
    if (!fetch && !for_write && region.writable) region.writable = mpu.check(addr, Access::Write, privileged()).allowed;
    narrow(region, d.low, d.high);
    return true;
}

void Cpu::narrow(FastRegion& region, uint32_t low, uint32_t high) {
    const uint32_t last = region.base + region.limit + 2;  // the region's last byte
    low = std::max(region.base, low);
    high = std::min(last, high);
    region.host += low - region.base;
    region.base = low;
    region.limit = high - low > 2 ? high - low - 2 : 0;
}

void Cpu::timing_narrow(FastRegion& region, uint32_t addr) const {
    const MemoryTiming& t = *memory_timing_;
    const uint32_t slow_last = t.base() + t.size() - 1;
    if (t.slow(addr))
        narrow(region, t.base(), slow_last);
    else if (addr < t.base())
        narrow(region, 0, t.base() - 1);
    else
        narrow(region, slow_last + 1, ~0u);
    region.wait_states = static_cast<uint8_t>(t.data_wait_states(addr));
}

bool Cpu::mpu_allows(uint32_t addr, unsigned size, Mpu::Access access) {
    const Mpu& mpu = scs_->mpu;
    if (!mpu_on_ || !mpu_applies()) return true;
    // An unaligned access may span two windows: its last byte is checked too.
    return mpu.check(addr, access, access_privileged()).allowed &&
           (size == 1 || mpu.check(addr + size - 1, access, access_privileged()).allowed);
}

bool Cpu::unaligned_traps() const { return scs_->scb.ccr & Scb::kUnalignTrp; }

void Cpu::data_bus_fault(uint32_t addr) {
    scs_->scb.bfar = addr;
    raise_fault(exc::kBusFault, cfsr::kPreciseErr | cfsr::kBfarValid);
}

void Cpu::data_access_violation(uint32_t addr) {
    scs_->scb.mmfar = addr;
    raise_fault(exc::kMemManage, cfsr::kDaccViol | cfsr::kMmarValid);
}

bool Cpu::slow_read(uint32_t addr, unsigned size, uint32_t& value, Align align) {
    if ((addr & (size - 1)) != 0 && (align == Align::Strict || unaligned_traps())) {
        raise_fault(exc::kUsageFault, cfsr::kUnaligned);
        return false;
    }
    if (!mpu_allows(addr, size, Mpu::Access::Read)) {
        data_access_violation(addr);
        return false;
    }
    if (!bus_read(addr, size, value)) return false;
    if (on_memory) on_memory(false, size, addr, value);
    return true;
}

bool Cpu::slow_write(uint32_t addr, unsigned size, uint32_t value, Align align) {
    if ((addr & (size - 1)) != 0 && (align == Align::Strict || unaligned_traps())) {
        raise_fault(exc::kUsageFault, cfsr::kUnaligned);
        return false;
    }
    if (!mpu_allows(addr, size, Mpu::Access::Write)) {
        data_access_violation(addr);
        return false;
    }
    if (!bus_write(addr, size, value)) return false;
    if (on_memory) on_memory(true, size, addr, value);
    return true;
}

bool Cpu::bus_read(uint32_t addr, unsigned size, uint32_t& value) {
    end_block();
    events_.advance_to(insn_cycles_);
    if (fast_memories_seen_ != bus_.memories().size()) refresh_fast_regions();
    const bool ppb_denied = addr >= kPpbBase && addr < kPpbEnd && !access_privileged();
    if (!ppb_denied && bus_.read(addr, size, value)) return true;
    // BFHFNMIGN: handlers at priority -1 and -2 probe memory without faulting.
    if ((scs_->scb.ccr & Scb::kBfHfNmIgn) && execution_priority() < 0) {
        value = 0;
        return true;
    }
    data_bus_fault(addr);
    return false;
}

bool Cpu::bus_write(uint32_t addr, unsigned size, uint32_t value) {
    end_block();
    ++block_epoch_;
    events_.advance_to(insn_cycles_);
    if (fast_memories_seen_ != bus_.memories().size()) refresh_fast_regions();
    const bool user_pend = addr == kStir && (scs_->scb.ccr & Scb::kUserSetMPend);
    const bool ppb_denied = addr >= kPpbBase && addr < kPpbEnd && !access_privileged() && !user_pend;
    if (!ppb_denied && bus_.write(addr, size, value)) return true;
    if ((scs_->scb.ccr & Scb::kBfHfNmIgn) && execution_priority() < 0) return true;
    if (!ppb_denied && write_buffered(addr)) {
        buffered_write_failed();
        return true;
    }
    data_bus_fault(addr);
    return false;
}

// The default memory map's bufferable regions: SRAM, Peripheral, external
// RAM and external device (0x20000000-0xDFFFFFFF). Code is write-through
// here and the PPB strongly-ordered, so their errors stay precise, as do all
// of them with ACTLR.DISDEFWBUF set.
bool Cpu::write_buffered(uint32_t addr) const {
    return addr >= 0x20000000 && addr < 0xE0000000 && !(scs_->scb.actlr & Scb::kDisDefWBuf);
}

void Cpu::buffered_write_failed() {
    if (write_buffer_error_.pending()) return;  // one error is reported for the buffer's contents
    write_buffer_error_.schedule_at(EventQueue::after(cycles_, timing::kWriteBufferDrain),
                                    [this] { imprecise_bus_fault(); });
}

// Asynchronous: pended, and taken whenever BusFault's priority allows; with
// BusFault disabled it becomes a HardFault.
void Cpu::imprecise_bus_fault() {
    scs_->scb.cfsr |= cfsr::kImpreciseErr;
    Nvic& nvic = scs_->nvic;
    if (nvic.enabled(exc::kBusFault)) {
        nvic.set_pending(exc::kBusFault, true);
        return;
    }
    scs_->scb.hfsr |= Scb::kForced;
    nvic.set_pending(exc::kHardFault, true);
}

// Memory the core may fetch from at addr: backed, and neither execute-never
// nor refused by the MPU.
bool Cpu::fetchable(uint32_t addr) {
    if (fast_pointer(addr)) return true;
    return bus_.host_pointer(addr, 2) && !execute_never(addr) && mpu_allows(addr, 2, Mpu::Access::Execute);
}

bool Cpu::slow_fetch16(uint32_t addr, uint16_t& halfword) {
    if (fast_memories_seen_ != bus_.memories().size()) {
        refresh_fast_regions();
        if (fast_pointer(addr)) return fetch16(addr, halfword);
    }
    if (execute_never(addr) || !mpu_allows(addr, 2, Mpu::Access::Execute)) {
        raise_fault(exc::kMemManage, cfsr::kIaccViol);
        return false;
    }
    uint32_t value = 0;
    if (!bus_.read(addr, 2, value)) {
        raise_fault(exc::kBusFault, cfsr::kIbusErr);
        return false;
    }
    halfword = uint16_t(value);
    return true;
}

bool Cpu::system_read(uint32_t addr, uint32_t& value) {
    if (const uint8_t* p = data_pointer(addr, false)) {
        value = load_host(p, 4);
        return true;
    }
    if (fast_memories_seen_ != bus_.memories().size()) refresh_fast_regions();
    return bus_.read(addr, 4, value);
}

bool Cpu::system_write(uint32_t addr, uint32_t value) {
    if (uint8_t* p = data_pointer(addr, true)) {
        store_host(p, 4, value);
        note_store(data_region_, addr, 4);
        return true;
    }
    if (fast_memories_seen_ != bus_.memories().size()) refresh_fast_regions();
    return bus_.write(addr, 4, value);
}

void Cpu::stack_write(uint32_t addr, uint32_t value, uint32_t& fault) {
    if (!mpu_allows(addr, 4, Mpu::Access::Write))
        fault |= cfsr::kMStkErr;
    else if (!system_write(addr, value))
        fault |= cfsr::kStkErr;
}

void Cpu::stack_read(uint32_t addr, uint32_t& value, uint32_t& fault) {
    if (!mpu_allows(addr, 4, Mpu::Access::Read))
        fault |= cfsr::kMUnstkErr;
    else if (!system_read(addr, value))
        fault |= cfsr::kUnstkErr;
}

// --- PC writes --------------------------------------------------------------

void Cpu::bx_write_pc(uint32_t addr) {
    if (handler_mode() && (addr >> 28) == 0xF) {
        // Performed once the instruction is complete, so a POP sees its
        // write-back of SP first.
        attention_.exc_return_requested = true;
        end_block();
        exc_return_value_ = addr;
        return;
    }
    blx_write_pc(addr);
}

// --- Exceptions raised by instructions --------------------------------------

void Cpu::undefined() { raise_fault(exc::kUsageFault, cfsr::kUndefInstr); }

void Cpu::no_coprocessor() { raise_fault(exc::kUsageFault, cfsr::kNoCp); }

void Cpu::invalid_state() { raise_fault(exc::kUsageFault, cfsr::kInvState); }

void Cpu::divide_by_zero() { raise_fault(exc::kUsageFault, cfsr::kDivByZero); }

bool Cpu::divide_by_zero_traps() const { return scs_->scb.ccr & Scb::kDiv0Trp; }

void Cpu::supervisor_call(uint8_t) { pend_synchronous(exc::kSvCall); }

void Cpu::breakpoint(uint8_t imm) {
    // Semihosting may write memory or stop the machine.
    ++block_epoch_;
    end_block();
    // With halting debug enabled a BKPT enters debug state at itself.
    if (core_debug_.enabled()) {
        enter_debug_state(Dfsr::kBkpt);
        attention_.restart = true;
        restart_pc_ = insn_pc_;
        restart_itstate_ = insn_itstate_;
        return;
    }
    const Halt result = on_breakpoint ? on_breakpoint(*this, imm) : Halt::Breakpoint;
    if (result == Halt::None) return;
    // A halt leaves the PC at the BKPT, as a debug probe shows it.
    if (result == Halt::Breakpoint || result == Halt::Debugger) scs_->scb.dfsr |= Scb::kDfsrBkpt;
    attention_.halt = result;
    attention_.restart = true;
    restart_pc_ = insn_pc_;
    restart_itstate_ = insn_itstate_;
}

void Cpu::breakpoint_without_debugger() {
    scs_->scb.dfsr |= Scb::kDfsrBkpt;
    attention_.restart = true;
    restart_pc_ = insn_pc_;
    restart_itstate_ = insn_itstate_;
    Nvic& nvic = scs_->nvic;
    const int current = execution_priority();
    if (nvic.enabled(exc::kDebugMonitor) && nvic.group_priority(nvic.priority(exc::kDebugMonitor)) < current) {
        nvic.set_pending(exc::kDebugMonitor, true);
        return;
    }
    if (current <= -1) {
        lock_up();
        return;
    }
    scs_->scb.hfsr |= Scb::kDebugEvt;
    nvic.set_pending(exc::kHardFault, true);
}

bool Cpu::monitor_stepping() const {
    constexpr uint32_t kStepping = Scb::kMonEn | Scb::kMonStep;
    return (scs_->scb.demcr & kStepping) == kStepping;
}

// Called before each step while stepping: one instruction that began where
// DebugMonitor could preempt has completed, so DebugMonitor is pended.
void Cpu::monitor_step() {
    Nvic& nvic = scs_->nvic;
    if (monitor_step_armed_ && instructions_ != monitor_step_from_) {
        scs_->scb.dfsr |= Scb::kDfsrHalted;
        nvic.set_pending(exc::kDebugMonitor, true);
    }
    monitor_step_armed_ = nvic.group_priority(nvic.priority(exc::kDebugMonitor)) < execution_priority();
    monitor_step_from_ = instructions_;
}

// --- Hints and sleep ----------------------------------------------------------

void Cpu::instruction_barrier() {
    attention_.check_exceptions = true;
    end_block();
}

void Cpu::data_barrier() { bus_.complete_writes(); }

void Cpu::wait_for_interrupt() {
    if (!wakes_from_sleep()) sleep(false);
}

void Cpu::wait_for_event() {
    if (event_register_) {
        event_register_ = false;
        return;
    }
    if (!wakes_from_sleep()) sleep(true);
}

void Cpu::send_event() { event_register_ = true; }

void Cpu::sleep(bool for_event) {
    attention_.sleeping = true;
    end_block();
    sleep_is_wfe_ = for_event;
    if (on_sleep) on_sleep(true);
}

void Cpu::wake() {
    attention_.sleeping = false;
    if (sleep_is_wfe_) event_register_ = false;
    cycles_ = time();
    if (on_sleep) on_sleep(false);
}

// --- State --------------------------------------------------------------------

uint32_t Cpu::xpsr() const {
    return uint32_t{n} << 31 | uint32_t{z} << 30 | uint32_t{c} << 29 | uint32_t{v} << 28 | uint32_t{q} << 27 |
           uint32_t(itstate & 3) << 25 | uint32_t{thumb()} << 24 | uint32_t(ge & 0xF) << 16 |
           uint32_t(itstate >> 2) << 10 | (ipsr_ & 0x1FF);
}

void Cpu::set_xpsr(uint32_t value) {
    set_apsr_epsr(value);
    const bool was_process = process_stack_active();
    ipsr_ = value & 0x1FF;
    select_stack(was_process);
}

void Cpu::set_apsr_epsr(uint32_t value) {
    n = value >> 31 & 1;
    z = value >> 30 & 1;
    c = value >> 29 & 1;
    v = value >> 28 & 1;
    q = value >> 27 & 1;
    ge = (value >> 16) & 0xF;
    itstate = uint8_t(((value >> 25) & 3) | ((value >> 10) & 0x3F) << 2);
    attention_.t_clear = !(value >> 24 & 1);
}

void Cpu::select_stack(bool was_process) {
    const bool now_process = process_stack_active();
    if (now_process == was_process) return;
    if (was_process) {
        psp_ = r[13];
        r[13] = msp_;
    } else {
        msp_ = r[13];
        r[13] = psp_;
    }
}

void Cpu::set_sp_main(uint32_t value) { (process_stack_active() ? msp_ : r[13]) = value; }

void Cpu::set_sp_process(uint32_t value) { (process_stack_active() ? r[13] : psp_) = value; }

void Cpu::dump(std::string& out) const {
    auto it = std::back_inserter(out);
    for (unsigned i = 0; i < 16; ++i)
        fmt::format_to(it, "{}{:<3} {:08x}{}", i % 4 ? "  " : "",
                       i == 13   ? "SP"
                       : i == 14 ? "LR"
                       : i == 15 ? "PC"
                                 : fmt::format("R{}", i),
                       r[i], i % 4 == 3 ? "\n" : "");
    fmt::format_to(it,
                   "XPSR {:08x}  MSP {:08x}  PSP {:08x}  CONTROL {:x}  PRIMASK {:x}  BASEPRI {:02x}  FAULTMASK {:x}\n",
                   xpsr(), sp_main(), sp_process(), control_, primask_, basepri_, faultmask_);
    const int priority = execution_priority();
    fmt::format_to(it, "{} mode{}, execution priority {}{}{}\n", handler_mode() ? "Handler" : "Thread",
                   handler_mode() ? fmt::format(" (exception {})", ipsr_) : "",
                   priority == Nvic::kNoPriority ? "none" : std::to_string(priority),
                   attention_.sleeping ? ", asleep" : "", attention_.locked_up ? ", locked up" : "");
    fmt::format_to(it, "instructions {}  cycles {}  exceptions taken {}\n", instructions_, cycles_, exceptions_taken_);
}

}  // namespace sim
