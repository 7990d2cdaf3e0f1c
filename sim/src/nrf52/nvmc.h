// NVMC: the flash's controller. It is the core's timing of flash
// (MemoryTiming), with the wait states of the datasheet (isa/timing.h):
// every word fetched with the instruction cache off (its reset state); with
// ICACHECNF.CACHEEN only a miss waits. IHIT and IMISS count while
// CACHEPROFEN is set. CONFIG enables word writes into flash and the UICR
// (the chip hands the core's stores there to write_word) or erases
// (ERASEPAGE, ERASEPCR0, ERASEALL, ERASEUICR); either keeps the cache
// invalidated. Writes and erases change the FlashArray, last their time,
// during which READY reads 0, and stall the core (on_stall) as the chip
// halts it.
#pragma once

#include "cpu/memory_timing.h"
#include "nrf52/flash_array.h"
#include "nrf52/model.h"

#include <cstdint>
#include <functional>

namespace sim {

extern const Model kNvmcModel;

class Nvmc : public Peripheral, public MemoryTiming {
public:
    static constexpr uint32_t kReady = 0x400, kConfig = 0x504, kErasePage = 0x508, kEraseAll = 0x50C,
                              kErasePcr0 = 0x510, kEraseUicr = 0x514, kIcachecnf = 0x540, kIhit = 0x548, kImiss = 0x54C;
    static constexpr uint32_t kConfigRen = 0, kConfigWen = 1, kConfigEen = 2;
    static constexpr uint32_t kCacheEn = 1u << 0, kCacheProfEn = 1u << 8;
    // The cache's organisation: direct-mapped, 2 KB in lines of 16 bytes,
    // as cited from memory; no document in the tree gives it (sim/README.md).
    static constexpr uint32_t kCacheLineBytes = 16, kCacheLines = 128;
    // The nRF52832's t_WRITE, t_ERASEPAGE and t_ERASEALL were not found
    // (storage-buses-facts.md, gaps); these are the nRF5340's datasheet
    // figures (with HFXO), the nearest documented: 43 us a
    // word, 87.5 ms a page, 173 ms the whole flash. The UICR's erase has no
    // figure of its own: a page's is used.
    static constexpr uint64_t kWriteUs = 43, kErasePageUs = 87'500, kEraseAllUs = 173'000;

    // Times the chip's flash, at 0.
    explicit Nvmc(const ModelContext& context);
    // The flash and UICR it writes and erases; before any access.
    void attach(FlashArray& array) { array_ = &array; }

    // The core's store of `size` bytes at chip address `addr` in flash or
    // the UICR. A word at a word address is written while CONFIG enables
    // writes (and ignored otherwise, as on the chip); a narrower or
    // misaligned store is a bus error, as the chip faults it.
    bool write_word(uint32_t addr, unsigned size, uint32_t value);

    // Called with the cycles the core waits while the NVMC works.
    std::function<void(uint64_t cycles)> on_stall;

private:
    void on_write(uint32_t offset, uint32_t value) override;
    uint32_t computed(uint32_t offset) const override;
    void reset_state() override;

    bool in_flash(uint32_t addr) const { return slow(addr); }
    // The cache as CONFIG and ICACHECNF set it.
    void configure_cache();
    // Whether CONFIG enables `mode`; warns (once per mode) when not.
    bool enabled(uint32_t mode, const char* what);
    // Stalls the core for an operation of `us` microseconds from now;
    // returns the cycle it ends at.
    uint64_t operate(uint64_t us);

    EventQueue& events_;
    FlashArray* array_ = nullptr;
    uint32_t config_ = 0, icachecnf_ = 0;
};

}  // namespace sim
