// The MPU's registers and its decision for one access.
#include "cpu/mpu.h"

#include <fmt/format.h>

#include <algorithm>

namespace sim {

namespace {

constexpr uint32_t kTypeValue = Mpu::kRegions << 8;  // DREGION; unified, no instruction regions

constexpr uint32_t kCtrlMask = Mpu::kEnable | Mpu::kHfNmiEna | Mpu::kPrivDefEna;
// Base bits start at bit 5 because the smallest region is 32 bytes; the low five bits carry VALID
// and the region number instead and are not kept in the stored base.
constexpr uint32_t kRbarValid = 1u << 4, kRbarRegion = 0xF, kRbarAddr = ~0x1Fu;
// XN, AP, TEX, S, C, B, SRD, SIZE, ENABLE
constexpr uint32_t kRasrEnable = 1u << 0, kRasrXn = 1u << 28, kRasrMask = 0x173FFF3F;

constexpr uint32_t kPpbLow = 0xE0000000, kPpbHigh = 0xE00FFFFF;

// RASR.AP: who may read and write.
bool permits(uint32_t ap, bool privileged, bool write) {
    switch (ap) {
    case 1: return privileged;
    case 2: return privileged || !write;
    case 3: return true;
    case 5: return privileged && !write;
    case 6:
    case 7: return !write;
    default: return false;  // 0: no access; 4: reserved
    }
}

}  // namespace

void Mpu::reset() {
    regions_ = {};
    ctrl_ = 0;
    rnr_ = 0;
    last_ = {};
}

uint32_t Mpu::read(uint32_t offset) const {
    if (offset == kType) return kTypeValue;
    if (offset == kCtrl) return ctrl_;
    if (offset == kRnr) return rnr_;
    // RNR keeps any 8-bit number, so it can select a region beyond the eight; RBAR and RASR then
    // read as zero instead of indexing past the array.
    if (offset < kRbar || offset > kLast || rnr_ >= kRegions) return 0;
    // RBAR and RASR, then their three alias pairs.
    const Region& region = regions_[rnr_];
    // Even words from RBAR on are RBARs and odd ones RASRs: 0xDA4 gives (0xDA4 - 0xD9C) / 4 = 2,
    // the first RBAR alias. All the pairs work on the region RNR selects.
    return ((offset - kRbar) / 4) % 2 == 0 ? (region.rbar | rnr_) : region.rasr;
}

void Mpu::write(uint32_t offset, uint32_t value) {
    // The cached decision must go before a register changes, or check() would keep answering from
    // the old regions. The default window has low 1 above high 0, so no address hits it.
    last_ = {};
    if (offset == kCtrl) {
        ctrl_ = value & kCtrlMask;
        return;
    }
    if (offset == kRnr) {
        rnr_ = value & 0xFF;
        return;
    }
    if (offset < kRbar || offset > kLast) return;
    if (((offset - kRbar) / 4) % 2 == 0) {
        // VALID selects the region in the same write and updates RNR.
        if (value & kRbarValid) rnr_ = value & kRbarRegion;
        if (rnr_ < kRegions) regions_[rnr_].rbar = value & kRbarAddr;
    } else if (rnr_ < kRegions) {
        regions_[rnr_].rasr = value & kRasrMask;
    }
}

Mpu::Decision Mpu::check_anew(uint32_t addr, Access access, bool privileged) const {
    // One decision is kept with the access kind and privilege it was made for, so an access of
    // another kind replaces it.
    last_ = {decide(addr, access, privileged), access, privileged};
    return last_.decision;
}

Mpu::Decision Mpu::decide(uint32_t addr, Access access, bool privileged) const {
    // The window starts as the whole address space and only shrinks: each region looked at cuts it
    // down to addresses that would get the same answer.
    Decision d{true, 0, 0xFFFFFFFF};
    const auto narrow = [&](uint32_t low, uint32_t high) {
        d.low = std::max(d.low, low);
        d.high = std::min(d.high, high);
    };
    if (addr >= kPpbLow && addr <= kPpbHigh) return {true, kPpbLow, kPpbHigh};
    if (addr < kPpbLow)
        narrow(0, kPpbLow - 1);
    else
        narrow(kPpbHigh + 1, 0xFFFFFFFF);

    const Region* match = nullptr;
    // The highest-numbered region wins an overlap, so the search runs downwards and stops at the
    // first match.
    for (unsigned i = kRegions; i-- > 0;) {
        const Region& region = regions_[i];
        if (!(region.rasr & kRasrEnable)) continue;
        const unsigned size_log = ((region.rasr >> 1) & 0x1F) + 1;
        if (size_log < 5) continue;  // below 32 bytes: reserved, matches nothing
        // SIZE 7 gives size_log 8 and a last offset of 0xFF. The 4 GB size is handled apart
        // because shifting a 32-bit value by 32 is undefined.
        const uint32_t last_offset = size_log == 32 ? 0xFFFFFFFF : (1u << size_log) - 1;
        const uint32_t base = region.rbar & ~last_offset;
        const uint32_t last = base + last_offset;
        if (addr < base) {
            // A region that misses still limits the window, since it would take precedence for
            // addresses inside it. As addr is below base, base is not zero and base - 1 cannot
            // wrap.
            narrow(0, base - 1);
            continue;
        }
        if (addr > last) {
            narrow(last + 1, 0xFFFFFFFF);
            continue;
        }
        if (size_log >= 8) {
            // Eight subregions; SRD bit n takes subregion n out of the region.
            const unsigned sub_log = size_log - 3;
            const unsigned index = (addr - base) >> sub_log;
            const uint32_t sub_low = base + (uint32_t{index} << sub_log);
            // In a 256-byte region sub_log is 5, so offset 0x47 lies in subregion 2 with the
            // window 0x40-0x5F from base. Narrowing comes before the SRD test because a disabled
            // subregion's neighbours may be decided differently.
            narrow(sub_low, sub_low + ((1u << sub_log) - 1));
            if (region.rasr >> (8 + index) & 1) continue;
        } else {
            narrow(base, last);
        }
        match = &region;
        break;
    }

    if (match == nullptr) {
        d.allowed = privileged && (ctrl_ & kPrivDefEna);
    } else {
        // Executing needs read permission as well as a clear XN bit.
        const uint32_t ap = (match->rasr >> 24) & 7;
        if (access == Access::Execute)
            d.allowed = !(match->rasr & kRasrXn) && permits(ap, privileged, false);
        else
            d.allowed = permits(ap, privileged, access == Access::Write);
    }
    return d;
}

void Mpu::dump(std::string& out) const {
    const bool programmed = std::any_of(regions_.begin(), regions_.end(), [](const Region& r) { return r.rasr != 0; });
    if (ctrl_ == 0 && !programmed) return;  // never used: nothing to show
    out += fmt::format("MPU: CTRL={:#x} RNR={}\n", ctrl_, rnr_);
    for (unsigned i = 0; i < kRegions; ++i)
        if (regions_[i].rasr & kRasrEnable)
            out += fmt::format("MPU: region {} RBAR={:#010x} RASR={:#010x}\n", i, regions_[i].rbar, regions_[i].rasr);
}

}  // namespace sim
