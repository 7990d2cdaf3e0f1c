// NVMC registers, flash writes and erases, and the instruction cache model.
#include "nrf52/nvmc.h"

#include "isa/timing.h"
#include "nrf52/chip.h"
#include "nrf52/core_clock.h"
#include "time/event_queue.h"

#include <fmt/core.h>

namespace sim {

namespace {

constexpr Field kReadyFields[] = {{"READY", 0, 1, "0 a write or erase is under way, 1 ready"}};
constexpr Field kConfigFields[] = {{"WEN", 0, 2, "0 read only, 1 write enabled, 2 erase enabled"}};
constexpr Field kEraseFields[] = {{"ERASE", 0, 1, "Write 1 to erase"}};
constexpr Field kIcachecnfFields[] = {
    {"CACHEEN", 0, 1, "The instruction cache is on"},
    {"CACHEPROFEN", 8, 1, "IHIT and IMISS count"},
};

using enum Access;
// clang-format off
constexpr Register kRegisters[] = {
    {.offset = Nvmc::kReady, .name = "READY", .access = ReadOnly, .reset = 1, .hooks = hook::kComputed,
     .description = "Ready for the next write or erase", .fields = kReadyFields},
    {.offset = Nvmc::kConfig, .name = "CONFIG", .access = ReadWrite, .write_mask = 3, .hooks = hook::kOnWrite,
     .description = "Write and erase enables", .fields = kConfigFields},
    {.offset = Nvmc::kErasePage, .name = "ERASEPAGE", .access = ReadWrite, .hooks = hook::kOnWrite,
     .description = "Erase the flash page at the address written"},
    {.offset = Nvmc::kEraseAll, .name = "ERASEALL", .access = ReadWrite, .write_mask = 1, .hooks = hook::kOnWrite,
     .description = "Erase all flash and the UICR", .fields = kEraseFields},
    {.offset = Nvmc::kErasePcr0, .name = "ERASEPCR0", .access = ReadWrite, .hooks = hook::kOnWrite,
     .description = "Erase the flash page at the address written (ERASEPAGE's older name)"},
    {.offset = Nvmc::kEraseUicr, .name = "ERASEUICR", .access = ReadWrite, .write_mask = 1, .hooks = hook::kOnWrite,
     .description = "Erase the UICR", .fields = kEraseFields},
    {.offset = Nvmc::kIcachecnf, .name = "ICACHECNF", .access = ReadWrite, .write_mask = Nvmc::kCacheEn | Nvmc::kCacheProfEn,
     .hooks = hook::kOnWrite, .description = "Instruction cache configuration", .fields = kIcachecnfFields},
    {.offset = Nvmc::kIhit, .name = "IHIT", .access = ReadWrite, .hooks = hook::kComputed | hook::kOnWrite,
     .description = "Instruction cache hits"},
    {.offset = Nvmc::kImiss, .name = "IMISS", .access = ReadWrite, .hooks = hook::kComputed | hook::kOnWrite,
     .description = "Instruction cache misses"},
};
// clang-format on

}  // namespace

const Model kNvmcModel{"NVMC", "Non-volatile memory controller", kRegisters, make_model<Nvmc>};

// The cache serves instruction fetches only: data reads of flash always wait.
Nvmc::Nvmc(const ModelContext& context)
    : Peripheral(context, kRegisters),
      MemoryTiming(0, context.chip.flash_size,
                   {.fetch = isa::timing::kFlashWaitStates,
                    .cache_hit = isa::timing::kFlashCacheHitWaitStates,
                    .cache_miss = isa::timing::kFlashCacheMissWaitStates,
                    .data = isa::timing::kFlashWaitStates},
                   kCacheLineBytes, kCacheLines),
      events_(context.events) {}

void Nvmc::reset_state() {
    config_ = icachecnf_ = 0;
    hits = misses = 0;
    invalidate_cache();
    configure_cache();
}

// With writes or erases enabled the cache stays invalidated (the SVD's
// description of CONFIG): every fetch misses.
void Nvmc::configure_cache() {
    const Cache cache = !(icachecnf_ & kCacheEn) ? Cache::Off : config_ == kConfigRen ? Cache::On : Cache::Bypassed;
    MemoryTiming::configure_cache(cache, cache != Cache::Off && (icachecnf_ & kCacheProfEn));
}

uint32_t Nvmc::computed(uint32_t offset) const {
    switch (offset) {
    case kReady: return events_.now() >= array_->busy_until() ? 1 : 0;
    case kIhit: return hits;
    default: return misses;
    }
}

bool Nvmc::enabled(uint32_t mode, const char* what) {
    if (config_ == mode) return true;
    warn_once(0x10000 + mode,
              fmt::format("NVMC: {} while CONFIG is {:#x}, not {:#x}: ignored, as on the chip", what, config_, mode));
    return false;
}

// The chip halts the CPU while it writes a word (storage-buses-facts.md:
// "The CPU is halted while the NVMC is writing to the Flash"). For erases
// the nRF52832's text was not found; the nRF5340's says the CPU stalls when
// it runs code from flash, which the image always does: the core waits for
// both.
uint64_t Nvmc::operate(uint64_t us) {
    const uint64_t cycles = kCoreClock.cycles_from_us(us);
    const uint64_t end = EventQueue::after(events_.now(), cycles);
    if (on_stall) on_stall(cycles);
    return end;
}

bool Nvmc::write_word(uint32_t addr, unsigned size, uint32_t value) {
    if (size != 4 || (addr & 3)) return false;
    if (!enabled(kConfigWen, "a store into flash")) return true;
    const uint64_t start = events_.now();
    array_->write_word(addr, value, start, operate(kWriteUs));
    return true;
}

void Nvmc::on_write(uint32_t offset, uint32_t value) {
    const uint64_t start = events_.now();
    switch (offset) {
    case kConfig:
        // WEN and EEN together "may result in unpredictable behavior": the
        // model then enables neither.
        if (value == 3) warn_once(offset, "NVMC: CONFIG enables writes and erases at once; neither is enabled");
        if (value != kConfigRen) invalidate_cache();
        config_ = value;
        configure_cache();
        store(offset, value);
        return;
    case kErasePage:
    case kErasePcr0:
        store(offset, value);
        if (!enabled(kConfigEen, "ERASEPAGE")) return;
        if (!in_flash(value)) {
            warn_once(offset + 1, fmt::format("NVMC: ERASEPAGE of {:#010x}, outside flash: ignored", value));
            return;
        }
        array_->erase_page(value, start, operate(kErasePageUs));
        return;
    case kEraseAll:
        if (value && enabled(kConfigEen, "ERASEALL")) array_->erase_all(start, operate(kEraseAllUs));
        return;
    case kEraseUicr:
        if (value && enabled(kConfigEen, "ERASEUICR")) array_->erase_uicr(start, operate(kErasePageUs));
        return;
    case kIcachecnf:
        if ((value & kCacheEn) && !(icachecnf_ & kCacheEn)) invalidate_cache();  // enabled empty
        icachecnf_ = value;
        configure_cache();
        store(offset, value);
        return;
    case kIhit: hits = value; return;
    case kImiss: misses = value; return;
    }
}

}  // namespace sim
