// DWT cycle counter: CYCCNT = the count at the last change of its gate plus
// the cycles since, while the gate is open. A comparator matches an access
// that touches any byte of the range COMP with its MASK low bits ignored.
#include "cpu/dwt.h"

#include "cpu/coresight_id.h"
#include "cpu/cpu.h"
#include "cpu/scs.h"

#include <fmt/format.h>

#include <iterator>

namespace sim {

namespace {
// kMaskBits keeps a stored MASK within 0 to 31, so the shift in watch() never reaches the width of
// the word.
constexpr uint32_t kFunctionMask = 0xF, kMaskBits = 0x1F;
// FUNCTION's writable fields: FUNCTION, EMITRANGE, CYCMATCH, DATAVMATCH,
// LNK1ENA, DATAVSIZE, DATAVADDR0, DATAVADDR1.
constexpr uint32_t kFunctionWritable = 0x000FFDAF;
}  // namespace

bool Dwt::counting() const { return (ctrl_ & kCycCntEna) && (cpu_.scs().scb.demcr & Scb::kTrcEna); }

// The sum is cut to 32 bits, so the count wraps: from a base of 0xFFFFFFF0, 0x20 cycles later it
// reads 0x10.
uint32_t Dwt::cyccnt() const { return counting() ? uint32_t(base_count_ + (cpu_.time() - base_time_)) : base_count_; }

void Dwt::settle() {
    // The count must be taken before base_time_ moves, since cyccnt() measures from the old
    // base_time_; the other order would lose the cycles elapsed.
    base_count_ = cyccnt();
    base_time_ = cpu_.time();
}

// CYCCNTENA is clear in kCtrlReset, so the count stays at 0 until software enables it. The memory
// hook is left alone because the comparators that need it keep their settings.
void Dwt::reset() {
    ctrl_ = kCtrlReset;
    base_count_ = 0;
    base_time_ = cpu_.time();
}

bool Dwt::read(uint32_t offset, unsigned size, uint32_t& value) {
    if (size != 4 || (offset & 3)) return false;
    if (offset >= kComp0 && offset < kComp0 + 16 * kComparators) {
        // Each comparator takes 16 bytes: offset 0x34 is 0x14 past kComp0, so comparator 1,
        // register 4, its MASK.
        Comparator& c = comparators_[(offset - kComp0) / 16];
        switch ((offset - kComp0) % 16) {
        case 0: value = c.comp; break;
        case 4: value = c.mask; break;
        case 8:
            value = c.function;
            c.function &= ~kMatched;  // MATCHED clears when read
            break;
        default: value = 0; break;
        }
        return true;
    }
    switch (offset) {
    case kCtrl: value = ctrl_; break;
    case kCyccnt: value = cyccnt(); break;
    default: value = coresight_id(kDwtIds, offset); break;
    }
    return true;
}

bool Dwt::write(uint32_t offset, unsigned size, uint32_t value) {
    if (size != 4 || (offset & 3)) return false;
    if (offset >= kComp0 && offset < kComp0 + 16 * kComparators) {
        Comparator& c = comparators_[(offset - kComp0) / 16];
        switch ((offset - kComp0) % 16) {
        case 0: c.comp = value; break;
        case 4: c.mask = value & kMaskBits; break;
        // MATCHED survives the write: only watch() sets it and only a read clears it.
        case 8: c.function = (c.function & kMatched) | (value & kFunctionWritable); break;
        default: break;
        }
        rearm();
        return true;
    }
    switch (offset) {
    case kCtrl:
        // Settle while ctrl_ still has the old enable bit, because cyccnt() judges the whole
        // elapsed interval by the gate as it stands now.
        settle();
        ctrl_ = (ctrl_ & ~kCycCntEna) | (value & kCycCntEna);
        break;
    case kCyccnt:
        base_count_ = value;
        base_time_ = cpu_.time();
        break;
    default: break;
    }
    return true;
}

void Dwt::rearm() {
    bool any = false;
    for (const Comparator& c : comparators_) {
        const uint32_t function = c.function & kFunctionMask;
        any |= function >= kWatchRead && function <= kWatchReadWrite;
    }
    // Installing twice would move this unit's own hook into other_hook_, which would then call
    // itself without end.
    if (any == watching_) return;
    watching_ = any;
    if (watching_) {
        other_hook_ = std::move(cpu_.on_memory);
        cpu_.on_memory = [this](bool write, unsigned size, uint32_t addr, uint32_t value) {
            if (other_hook_) other_hook_(write, size, addr, value);
            watch(write, size, addr);
        };
    } else {
        cpu_.on_memory = std::move(other_hook_);
        // A moved-from std::function has an unspecified value, so it is emptied explicitly.
        other_hook_ = nullptr;
    }
}

void Dwt::watch(bool write, unsigned size, uint32_t addr) {
    for (Comparator& c : comparators_) {
        const uint32_t function = c.function & kFunctionMask;
        const bool kind = function == kWatchReadWrite || function == (write ? kWatchWrite : kWatchRead);
        if (!kind) continue;
        const uint32_t ignored = c.mask >= 31 ? 0x7FFFFFFFu : (1u << c.mask) - 1;
        // With COMP 0x20000006 and MASK 2 the range is 0x20000004 to 0x20000007: a word access at
        // 0x20000002 overlaps it, a halfword there does not.
        const uint32_t low = c.comp & ~ignored, high = low + ignored;
        if (addr > high || addr + size - 1 < low) continue;
        // MATCHED is recorded even with halting debug off, and the loop goes on, so one access can
        // mark several comparators.
        c.function |= kMatched;
        if (cpu_.core_debug().enabled()) cpu_.enter_debug_state(Dfsr::kDwtTrap);
    }
}

void Dwt::dump(std::string& out) const {
    fmt::format_to(std::back_inserter(out), "DWT: CTRL {:#010x} CYCCNT {:#010x}{}\n", ctrl_, cyccnt(),
                   counting() ? " (counting)" : "");
}

}  // namespace sim
