// NVMC: the flash's controller, as far as timing goes. It answers the core's
// fetch timing for flash with the wait states of the datasheet
// (isa/timing.h): every word fetched with the instruction cache off (its
// reset state); with ICACHECNF.CACHEEN only a miss waits. IHIT and IMISS
// count while CACHEPROFEN is set. Writing and erasing flash is not modelled.
#pragma once

#include "cpu/memory_timing.h"
#include "nrf52/model.h"

#include <array>
#include <cstdint>

namespace sim {

extern const Model kNvmcModel;

class Nvmc : public Peripheral, public MemoryTiming {
public:
    static constexpr uint32_t kReady = 0x400, kConfig = 0x504, kIcachecnf = 0x540, kIhit = 0x548, kImiss = 0x54C;
    static constexpr uint32_t kCacheEn = 1u << 0, kCacheProfEn = 1u << 8;
    // The cache's organisation is not in the datasheet: the
    // model is direct-mapped, 2 KB in lines of 16 bytes.
    static constexpr uint32_t kCacheLineBytes = 16, kCacheLines = 128;

    // Times the chip's flash, at 0.
    explicit Nvmc(const ModelContext& context);

    uint32_t fetch_wait_states(uint32_t addr) override;
    uint32_t data_wait_states(uint32_t addr) const override;

private:
    void on_write(uint32_t offset, uint32_t value) override;
    uint32_t computed(uint32_t offset) const override { return offset == kIhit ? ihit_ : imiss_; }
    void reset_state() override;

    bool in_flash(uint32_t addr) const { return addr - flash_base_ < flash_size_; }
    bool cache_hit(uint32_t addr);  // fills the line on a miss

    uint32_t flash_base_, flash_size_;
    // ICACHECNF, IHIT and IMISS as members: every fetch reads or counts them.
    uint32_t icachecnf_ = 0, ihit_ = 0, imiss_ = 0;
    std::array<uint32_t, kCacheLines> lines_{};  // line number + 1; 0 = empty
};

}  // namespace sim
