// NVMC: the flash's wait states with the instruction cache off and on, the
// cache's profiling counters, and the core's fetch accounting with them.
#include "cpu_fixture.h"
#include "isa/timing.h"
#include "nrf52_test_board.h"

#include <gtest/gtest.h>

namespace sim::test {
namespace {

// Register offsets as the datasheet numbers them, not the
// model's own constants, so that a wrong offset in the model shows here.
constexpr uint32_t READY = 0x400, ICACHECNF = 0x540, IHIT = 0x548, IMISS = 0x54C;
// ICACHECNF's bits, from the same table.
constexpr uint32_t ICACHECNF_CACHEEN = 1u << 0, ICACHECNF_CACHEPROFEN = 1u << 8;

constexpr uint32_t kBase = 0x4001E000;
constexpr uint32_t kFlashWord = 0x1000, kRamWord = 0x20000000;

struct NvmcTest : ::testing::Test {
    TestBoard board;
    Nvmc& nvmc() { return board.chip.nvmc(); }
};

TEST_F(NvmcTest, CacheOffEveryFlashFetchWaits) {
    EXPECT_EQ(board.read(kBase + READY), 1u);
    EXPECT_EQ(board.read(kBase + ICACHECNF), 0u);
    for (int i = 0; i < 2; ++i) EXPECT_EQ(nvmc().fetch_wait_states(kFlashWord), isa::timing::kFlashWaitStates);
    EXPECT_EQ(nvmc().fetch_wait_states(kRamWord), 0u);
    EXPECT_EQ(nvmc().data_wait_states(kFlashWord), isa::timing::kFlashWaitStates);
    EXPECT_EQ(nvmc().data_wait_states(kRamWord), 0u);
}

TEST_F(NvmcTest, CacheOnOnlyAMissWaitsAndProfilingCountsBoth) {
    board.write(kBase + ICACHECNF, ICACHECNF_CACHEEN | ICACHECNF_CACHEPROFEN);
    EXPECT_EQ(board.read(kBase + ICACHECNF), ICACHECNF_CACHEEN | ICACHECNF_CACHEPROFEN);
    const uint32_t other_word_same_line = kFlashWord + 4;
    const uint32_t same_slot = kFlashWord + Nvmc::kCacheLines * Nvmc::kCacheLineBytes;
    const struct {
        uint32_t addr;
        uint32_t wait;
    } fetches[] = {
        {kFlashWord, isa::timing::kFlashCacheMissWaitStates},
        {kFlashWord, isa::timing::kFlashCacheHitWaitStates},
        {other_word_same_line, isa::timing::kFlashCacheHitWaitStates},
        {same_slot, isa::timing::kFlashCacheMissWaitStates},  // evicts the first line
        {kFlashWord, isa::timing::kFlashCacheMissWaitStates},
    };
    for (const auto& f : fetches) EXPECT_EQ(nvmc().fetch_wait_states(f.addr), f.wait) << std::hex << f.addr;
    EXPECT_EQ(board.read(kBase + IHIT), 2u);
    EXPECT_EQ(board.read(kBase + IMISS), 3u);
    EXPECT_EQ(nvmc().data_wait_states(kFlashWord), isa::timing::kFlashWaitStates);  // data bypasses the cache

    board.write(kBase + ICACHECNF, ICACHECNF_CACHEEN);  // profiling off: the counters stand
    nvmc().fetch_wait_states(kFlashWord);
    EXPECT_EQ(board.read(kBase + IHIT), 2u);
    board.write(kBase + IHIT, 0);
    EXPECT_EQ(board.read(kBase + IHIT), 0u);
}

TEST_F(NvmcTest, EnablingTheCacheStartsItEmpty) {
    board.write(kBase + ICACHECNF, ICACHECNF_CACHEEN);
    nvmc().fetch_wait_states(kFlashWord);
    board.write(kBase + ICACHECNF, 0);
    board.write(kBase + ICACHECNF, ICACHECNF_CACHEEN);
    EXPECT_EQ(nvmc().fetch_wait_states(kFlashWord), isa::timing::kFlashCacheMissWaitStates);
}

// Two wait states on every flash word, as the cache-off NVMC gives.
struct SlowFlash : MemoryTiming {
    uint32_t fetch_wait_states(uint32_t addr) override { return addr < 0x10000 ? 2 : 0; }
    uint32_t data_wait_states(uint32_t addr) const override { return addr < 0x10000 ? 2 : 0; }
};

class FetchTimingTest : public CoreTest {
protected:
    FetchTimingTest() { cpu.set_memory_timing(&flash); }
    uint64_t cost_of_step() {
        const uint64_t before = cpu.cycles();
        EXPECT_EQ(cpu.step(), Halt::None);
        return cpu.cycles() - before;
    }
    SlowFlash flash;
};

TEST_F(FetchTimingTest, EachFetchedWordWaitsOnceAndABranchFetchesAfresh) {
    constexpr uint16_t kBNext = 0xE7FF;  // b to the next instruction
    code(0x800, {kNop, kNop, 0xF3AF, 0x8000 /* nop.w */, kNop, 0xF3AF, 0x8000, kNop, kBNext, kNop});
    cpu.bx_write_pc(0x801);
    const uint64_t kWait = 2;
    EXPECT_EQ(cost_of_step(), 1 + kWait);  // 0x800: a new word
    EXPECT_EQ(cost_of_step(), 1u);         // 0x802: the same word
    EXPECT_EQ(cost_of_step(), 1 + kWait);  // 0x804: nop.w in one word
    EXPECT_EQ(cost_of_step(), 1 + kWait);  // 0x808
    EXPECT_EQ(cost_of_step(), 1 + kWait);  // 0x80a: nop.w over two words, the first fetched already
    EXPECT_EQ(cost_of_step(), 1u);         // 0x80e
    EXPECT_EQ(cost_of_step(), isa::timing::kBranchTaken + kWait);  // 0x810: b
    EXPECT_EQ(cost_of_step(), 1 + kWait);  // 0x812: in the branch's word, but fetched again after it
}

TEST_F(FetchTimingTest, LoadsFromFlashWaitAndFromRamDoNot) {
    code(0x800, {kLdrR0R1, kNop, kLdrR0R1});
    cpu.bx_write_pc(0x801);
    cpu.r[1] = 0x100;  // flash
    EXPECT_EQ(cost_of_step(), 2 + 2 + isa::timing::kLoad);
    cpu.r[1] = kRam;
    EXPECT_EQ(cost_of_step(), 1u);
    EXPECT_EQ(cost_of_step(), 2 + isa::timing::kLoad);
}

}  // namespace
}  // namespace sim::test
