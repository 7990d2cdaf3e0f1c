// Exception state and priority arithmetic of the NVIC and the SCB's system
// exceptions.
#include "cpu/nvic.h"

#include <fmt/format.h>

#include <iterator>

namespace sim {

namespace {

// Exceptions whose enable is fixed on: the others are enabled through SHCSR
// (faults), DEMCR (DebugMonitor) or ISER (interrupts).
bool always_enabled(unsigned number) {
    return number == exc::kNmi || number == exc::kHardFault || number == exc::kSvCall || number == exc::kPendSv ||
           number == exc::kSysTick;
}

bool reserved(unsigned number) { return (number >= 7 && number <= 10) || number == 13; }

}  // namespace

// This does not notify the core: the constructor uses it as well, and reset() adds the call to
// changed().
void Nvic::clear() {
    priority_.fill(0);
    pending_.fill(false);
    active_.fill(false);
    for (unsigned n = 0; n < kExceptions; ++n) enabled_[n] = always_enabled(n);
    prigroup_ = 0;
    // Lines keep their level: the peripherals driving them reset separately
    // and lower them themselves.
    for (unsigned irq = 0; irq < kLines; ++irq)
        if (line_[irq]) pending_[exc::kIrq0 + irq] = true;
}

void Nvic::set_priority_bits(unsigned bits) {
    // Three bits give 0xFF00 >> 3 = 0x1FE0, which the cast cuts to 0xE0. Priorities already stored
    // are masked again so that none keeps a bit that no longer exists.
    priority_mask_ = uint8_t(0xFF00u >> bits);
    for (uint8_t& p : priority_) p &= priority_mask_;
    changed();
}

int Nvic::priority(unsigned number) const {
    switch (number) {
    case exc::kReset: return -3;
    case exc::kNmi: return -2;
    case exc::kHardFault: return -1;
    default: return in_table(number) ? priority_[number] : kNoPriority;
    }
}

void Nvic::set_priority(unsigned number, uint8_t value) {
    // Exceptions below MemManage have fixed priorities, which priority() supplies without the
    // table.
    if (number < exc::kMemManage || number >= kExceptions || reserved(number)) return;
    priority_[number] = value & priority_mask_;
    changed();
}

void Nvic::set_prigroup(unsigned value) {
    prigroup_ = value & 7;
    changed();
}

int Nvic::group_priority(int priority) const {
    // Fixed negative priorities must bypass the mask: with PRIGROUP 0, -1 would become -2 and
    // HardFault would rank with NMI. For programmed ones, PRIGROUP 5 clears the low six bits,
    // turning 0xE0 into 0xC0.
    if (priority < 0 || priority >= kNoPriority) return priority;
    return priority & ~((2 << prigroup_) - 1);
}

void Nvic::set_pending(unsigned number, bool value) {
    // Setting the value it already has does not notify the core. Pending does not depend on
    // enabled, so a disabled exception can wait here until it is enabled.
    if (!valid(number) || reserved(number) || pending_[number] == value) return;
    pending_[number] = value;
    changed(value);
}

void Nvic::set_active(unsigned number, bool value) {
    if (!valid(number) || reserved(number)) return;
    active_[number] = value;
    changed();
}

void Nvic::set_enabled(unsigned number, bool value) {
    if (!valid(number) || reserved(number) || always_enabled(number) || enabled_[number] == value) return;
    enabled_[number] = value;
    changed();
}

void Nvic::set_line(unsigned irq, bool level) {
    if (irq >= kLines || line_[irq] == level) return;
    line_[irq] = level;
    // Only the rising edge pends; a falling line leaves an interrupt that is already pending as it
    // is.
    if (level) set_pending(exc::kIrq0 + irq, true);
}

void Nvic::deactivate(unsigned number) {
    if (!in_table(number)) return;
    active_[number] = false;
    // The line is looked at after the active state is cleared, so a source still asserting its
    // request gets its handler run again.
    if (number >= exc::kIrq0 && line_[number - exc::kIrq0]) set_pending(number, true);
    changed();
}

unsigned Nvic::active_count() const {
    unsigned count = 0;
    for (bool a : active_) count += a;
    return count;
}

int Nvic::active_group_priority() const {
    int best = kNoPriority;
    for (unsigned n = exc::kNmi; n < kExceptions; ++n)
        if (active_[n] && priority(n) < best) best = priority(n);
    // Grouping the best raw priority at the end is enough, because clearing low bits never
    // reverses the order of two priorities.
    return group_priority(best);
}

unsigned Nvic::highest_pending() const {
    unsigned best = 0;
    int best_priority = kNoPriority;
    // The full priority is compared, so subpriority orders the candidates. The strict comparison
    // keeps the lower number on a tie, and starting from 256 lets even priority 0xFF qualify.
    for (unsigned n = exc::kNmi; n < kExceptions; ++n)
        if (pending_[n] && enabled_[n] && priority(n) < best_priority) {
            best = n;
            best_priority = priority(n);
        }
    return best;
}

bool Nvic::any_irq_pending() const {
    // Disabled interrupts count too, unlike in highest_pending().
    for (unsigned n = exc::kIrq0; n < kExceptions; ++n)
        if (pending_[n]) return true;
    return false;
}

void Nvic::dump(std::string& out) const {
    auto it = std::back_inserter(out);
    fmt::format_to(it, "NVIC: PRIGROUP {} priority mask {:#04x}\n", prigroup_, priority_mask_);
    for (unsigned n = exc::kNmi; n < kExceptions; ++n) {
        const bool line = n >= exc::kIrq0 && line_[n - exc::kIrq0];
        // An enabled interrupt is listed even when idle, while a system exception needs a pending
        // or active state or a nonzero priority.
        if (!pending_[n] && !active_[n] && !line && !(n >= exc::kIrq0 && enabled_[n]) && priority_[n] == 0) continue;
        fmt::format_to(it, "  exception {:2}: priority {:3}{}{}{}{}\n", n, priority(n), enabled_[n] ? " enabled" : "",
                       pending_[n] ? " pending" : "", active_[n] ? " active" : "", line ? " line-high" : "");
    }
}

}  // namespace sim
