// NVMC registers and the instruction cache model.
#include "nrf52/nvmc.h"

#include "isa/timing.h"
#include "nrf52/chip.h"

#include <fmt/core.h>

namespace sim {

namespace {

constexpr Field kConfigFields[] = {{"WEN", 0, 2, "0 read only, 1 write enabled, 2 erase enabled"}};
constexpr Field kIcachecnfFields[] = {
    {"CACHEEN", 0, 1, "The instruction cache is on"},
    {"CACHEPROFEN", 8, 1, "IHIT and IMISS count"},
};

using enum Access;
constexpr Register kRegisters[] = {
    {.offset = Nvmc::kReady, .name = "READY", .access = ReadOnly, .reset = 1,
     .description = "Ready for a write or erase (always: neither is modelled)"},
    {.offset = Nvmc::kConfig, .name = "CONFIG", .access = ReadWrite, .write_mask = 3,
     .description = "Write and erase enables", .fields = kConfigFields},
    {.offset = Nvmc::kIcachecnf, .name = "ICACHECNF", .access = ReadWrite, .write_mask = Nvmc::kCacheEn | Nvmc::kCacheProfEn,
     .hooks = hook::kOnWrite, .description = "Instruction cache configuration", .fields = kIcachecnfFields},
    {.offset = Nvmc::kIhit, .name = "IHIT", .access = ReadWrite, .hooks = hook::kComputed | hook::kOnWrite,
     .description = "Instruction cache hits"},
    {.offset = Nvmc::kImiss, .name = "IMISS", .access = ReadWrite, .hooks = hook::kComputed | hook::kOnWrite,
     .description = "Instruction cache misses"},
};

}  // namespace

const Model kNvmcModel{"NVMC", "Non-volatile memory controller", kRegisters, make_model<Nvmc>};

Nvmc::Nvmc(const ModelContext& context)
    : Peripheral(context, kRegisters), flash_base_(0), flash_size_(context.chip.flash_size) {}

void Nvmc::reset_state() {
    icachecnf_ = ihit_ = imiss_ = 0;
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
    if (!in_flash(addr)) return 0;
    if (!(icachecnf_ & kCacheEn)) return isa::timing::kFlashWaitStates;
    const bool hit = cache_hit(addr);
    if (icachecnf_ & kCacheProfEn) ++(hit ? ihit_ : imiss_);
    return hit ? isa::timing::kFlashCacheHitWaitStates : isa::timing::kFlashCacheMissWaitStates;
}

// The cache serves instruction fetches only: data reads of flash always wait.
uint32_t Nvmc::data_wait_states(uint32_t addr) const {
    return in_flash(addr) ? isa::timing::kFlashWaitStates : 0;
}

void Nvmc::on_write(uint32_t offset, uint32_t value) {
    switch (offset) {
    case kIcachecnf:
        if ((value & kCacheEn) && !(icachecnf_ & kCacheEn)) lines_.fill(0);  // enabled empty
        icachecnf_ = value;
        store(offset, value);
        return;
    case kIhit: ihit_ = value; return;
    case kImiss: imiss_ = value; return;
    }
}

}  // namespace sim
