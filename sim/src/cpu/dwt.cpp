// DWT cycle counter: CYCCNT = the count at the last change of its gate plus
// the cycles since, while the gate is open.
#include "cpu/dwt.h"

#include "cpu/coresight_id.h"
#include "cpu/cpu.h"
#include "cpu/scs.h"

#include <fmt/format.h>

#include <iterator>

namespace sim {

bool Dwt::counting() const {
    return (ctrl_ & kCycCntEna) && (cpu_.scs().scb.demcr & Scb::kTrcEna);
}

uint32_t Dwt::cyccnt() const {
    return counting() ? uint32_t(base_count_ + (cpu_.time() - base_time_)) : base_count_;
}

void Dwt::settle() {
    base_count_ = cyccnt();
    base_time_ = cpu_.time();
}

void Dwt::reset() {
    ctrl_ = kCtrlReset;
    base_count_ = 0;
    base_time_ = cpu_.time();
}

bool Dwt::read(uint32_t offset, unsigned size, uint32_t& value) {
    if (size != 4 || (offset & 3)) return false;
    switch (offset) {
    case kCtrl: value = ctrl_; break;
    case kCyccnt: value = cyccnt(); break;
    default: value = coresight_id(kDwtIds, offset); break;
    }
    return true;
}

bool Dwt::write(uint32_t offset, unsigned size, uint32_t value) {
    if (size != 4 || (offset & 3)) return false;
    switch (offset) {
    case kCtrl:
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

void Dwt::dump(std::string& out) const {
    fmt::format_to(std::back_inserter(out), "DWT: CTRL {:#010x} CYCCNT {:#010x}{}\n", ctrl_, cyccnt(),
                   counting() ? " (counting)" : "");
}

}  // namespace sim
