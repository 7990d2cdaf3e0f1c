// NVMC registers and the instruction cache model.
#include "nrf52/nvmc.h"

#include "isa/timing.h"

#include <fmt/core.h>

namespace sim {

Nvmc::Nvmc(uint32_t flash_base, uint32_t flash_size, const WarningSink& warn)
    : Peripheral("NVMC", 0x1000, warn), flash_base_(flash_base), flash_size_(flash_size) {}

// Resetting clears CACHEEN, so fetches wait in full until software enables the cache again.
void Nvmc::reset() {
    config_ = icachecnf_ = ihit_ = imiss_ = 0;
    lines_.fill(0);
}

bool Nvmc::cache_hit(uint32_t addr) {
    const uint32_t line = (addr - flash_base_) / kCacheLineBytes;
    uint32_t& slot = lines_[line % kCacheLines];
    if (slot == line + 1) return true;
    slot = line + 1;
    return false;
}

uint32_t Nvmc::fetch_wait_states(uint32_t addr) {
    // The range test subtracts unsigned, so an address below the flash wraps to a large number and
    // also counts as outside.
    if (!in_flash(addr)) return 0;
    if (!(icachecnf_ & kCacheEn)) return isa::timing::kFlashWaitStates;
    // The lookup fills the slot on a miss, so it must run once per fetch and its result be kept; a
    // second call would report a hit.
    const bool hit = cache_hit(addr);
    if (icachecnf_ & kCacheProfEn) ++(hit ? ihit_ : imiss_);
    return hit ? isa::timing::kFlashCacheHitWaitStates : isa::timing::kFlashCacheMissWaitStates;
}

// The cache serves instruction fetches only: data reads of flash always wait.
uint32_t Nvmc::data_wait_states(uint32_t addr) const {
    return in_flash(addr) ? isa::timing::kFlashWaitStates : 0;
}

uint32_t Nvmc::read_register(uint32_t offset) {
    switch (offset) {
    case kReady: return 1;  // never busy: nothing is written or erased
    case kConfig: return config_;
    case kIcachecnf: return icachecnf_;
    case kIhit: return ihit_;
    case kImiss: return imiss_;
    default: return unmodelled_read(offset);
    }
}

void Nvmc::write_register(uint32_t offset, uint32_t value) {
    switch (offset) {
    case kConfig: config_ = value & 3; return;
    case kIcachecnf:
        // Compares with the old register value, so it has to come before the assignment. Writing
        // CACHEEN again while it is set, for instance to switch profiling, keeps the cached lines.
        if ((value & kCacheEn) && !(icachecnf_ & kCacheEn)) lines_.fill(0);  // enabled empty
        icachecnf_ = value & (kCacheEn | kCacheProfEn);
        return;
    case kIhit: ihit_ = value; return;
    case kImiss: imiss_ = value; return;
    default: return unmodelled_write(offset, value);
    }
}

void Nvmc::dump(std::string& out) const {
    out += fmt::format("NVMC: CONFIG={:#x} ICACHECNF={:#x} IHIT={} IMISS={}\n", config_, icachecnf_, ihit_, imiss_);
}

}  // namespace sim
