// FP_COMPn of an instruction comparator: COMP (bits 28:2) the word address,
// REPLACE (bits 31:30) which halfwords of it break: 01 the lower, 10 the
// upper, 11 both; 00 remaps, which is not offered, so it never breaks.
#include "cpu/fpb.h"

#include "cpu/coresight_id.h"
#include "cpu/cpu.h"

#include <fmt/format.h>

#include <iterator>

namespace sim {

namespace {
constexpr uint32_t kCompEnable = 1u << 0, kCompAddress = 0x1FFFFFFC;
// FP_CTRL's read-only fields: NUM_CODE[3:0] (bits 7:4), NUM_LIT (11:8).
constexpr uint32_t kCtrlCounts = Fpb::kCodeComparators << 4 | Fpb::kLiteralComparators << 8;
constexpr uint32_t kCompWritable = 0xDFFFFFFD;  // REPLACE, COMP, ENABLE
}  // namespace

Fpb::Fpb(Cpu& cpu) : Device("FPB", kSize), cpu_(cpu) {
    cpu_.breakpoint_unit_matches = [this](uint32_t pc) { return matches(pc); };
}

bool Fpb::read(uint32_t offset, unsigned size, uint32_t& value) {
    if (size != 4 || (offset & 3)) return false;
    if (offset == kCtrl)
        value = kCtrlCounts | (enabled_ ? kEnable : 0);
    else if (offset >= kComp0 && offset < kComp0 + 4 * kComparators)
        value = comp_[(offset - kComp0) / 4];
    else
        value = coresight_id(kFpbIds, offset);  // FP_REMAP reads 0
    return true;
}

bool Fpb::write(uint32_t offset, unsigned size, uint32_t value) {
    if (size != 4 || (offset & 3)) return false;
    if (offset == kCtrl) {
        if (value & kKey) enabled_ = value & kEnable;
    } else if (offset >= kComp0 && offset < kComp0 + 4 * kComparators) {
        comp_[(offset - kComp0) / 4] = value & kCompWritable;
    }
    rearm();
    return true;
}

void Fpb::rearm() {
    bool any = false;
    for (unsigned i = 0; i < kCodeComparators; ++i) any |= (comp_[i] & kCompEnable) && (comp_[i] >> 30) != 0;
    cpu_.set_breakpoint_unit_armed(enabled_ && any);
}

bool Fpb::matches(uint32_t pc) const {
    if (!enabled_ || pc >= 0x20000000) return false;
    const unsigned half = (pc & 2) ? 2 : 1;
    for (unsigned i = 0; i < kCodeComparators; ++i) {
        const uint32_t c = comp_[i];
        if ((c & kCompEnable) && (c & kCompAddress) == (pc & kCompAddress) && ((c >> 30) & half)) return true;
    }
    return false;
}

void Fpb::dump(std::string& out) const {
    fmt::format_to(std::back_inserter(out), "FPB: CTRL {:#010x}", kCtrlCounts | (enabled_ ? kEnable : 0));
    for (unsigned i = 0; i < kComparators; ++i)
        fmt::format_to(std::back_inserter(out), " COMP{} {:#010x}", i, comp_[i]);
    out += '\n';
}

}  // namespace sim
