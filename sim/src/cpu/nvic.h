// The state of every exception the core knows: priority, enable, pending and
// active, with the priority arithmetic (implemented bits, PRIGROUP) and the
// choice among pending exceptions. The SCS registers and the core's exception
// logic both work on this one table.
#pragma once

#include "cpu/cpu.h"

#include <array>
#include <cstdint>
#include <string>

namespace sim {

class Nvic {
public:
    static constexpr unsigned kLines = 64;
    static constexpr unsigned kExceptions = exc::kIrq0 + kLines;
    static constexpr int kNoPriority = 256;  // below every programmable level

    explicit Nvic(Cpu& cpu) : cpu_(cpu) { clear(); }
    void reset() {
        clear();
        changed();
    }

    // How many priority bits exist (the top bits of each 8-bit field); the
    // others read as zero. The nRF52832 has 3, the reset's choice.
    static constexpr unsigned kChipPriorityBits = 3;
    void set_priority_bits(unsigned bits);
    uint8_t priority_mask() const { return priority_mask_; }

    // Every query and change takes any 9-bit exception number (a stacked
    // IPSR or a debugger's write can hold one): numbers beyond the table are
    // never pending, active or enabled and ignore changes.

    // Reset -3, NMI -2, HardFault -1, the others as programmed; kNoPriority
    // beyond the table.
    int priority(unsigned number) const;
    uint8_t programmed_priority(unsigned number) const { return in_table(number) ? priority_[number] : 0; }
    void set_priority(unsigned number, uint8_t value);

    unsigned prigroup() const { return prigroup_; }
    void set_prigroup(unsigned value);
    // The group priority that decides preemption: the subpriority bits cleared.
    int group_priority(int priority) const;

    bool pending(unsigned number) const { return in_table(number) && pending_[number]; }
    bool active(unsigned number) const { return in_table(number) && active_[number]; }
    bool enabled(unsigned number) const { return in_table(number) && enabled_[number]; }
    void set_pending(unsigned number, bool value);
    void set_active(unsigned number, bool value);
    void set_enabled(unsigned number, bool value);

    // A peripheral's interrupt line: a rising line pends the interrupt, and a
    // line still high when its handler returns pends it again.
    void set_line(unsigned irq, bool level);
    // Clears the active state; re-pends a level-sensitive line held high.
    void deactivate(unsigned number);

    unsigned active_count() const;
    // The highest group priority among active exceptions, kNoPriority if none.
    int active_group_priority() const;
    // The pending, enabled exception to take next: lowest priority value,
    // then lowest number. 0 when none.
    unsigned highest_pending() const;
    bool any_irq_pending() const;

    void dump(std::string& out) const;

private:
    void clear();
    static bool in_table(unsigned number) { return number < kExceptions; }
    static bool valid(unsigned number) { return number >= exc::kNmi && number < kExceptions; }
    void changed(bool became_pending = false) { cpu_.exception_state_changed(became_pending); }

    Cpu& cpu_;
    std::array<uint8_t, kExceptions> priority_{};
    std::array<bool, kExceptions> pending_{}, active_{}, enabled_{};
    std::array<bool, kLines> line_{};
    uint8_t priority_mask_ = uint8_t(0xFF00u >> kChipPriorityBits);
    unsigned prigroup_ = 0;
};

}  // namespace sim
