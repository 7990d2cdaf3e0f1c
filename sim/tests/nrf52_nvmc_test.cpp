// NVMC: the flash's wait states with the instruction cache off and on, the
// cache's profiling counters, and the core's fetch accounting with them;
// word writes and erases with their enables, timing, stall and limits, a
// power cut in the middle of them, and the flash kept in a file.
#include "cpu_fixture.h"
#include "host/flash_file.h"
#include "host/loader.h"
#include "isa/timing.h"
#include "nrf52/core_clock.h"
#include "nrf52_test_board.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace sim::test {
namespace {

// Register offsets as the datasheet numbers them, not the
// model's own constants, so that a wrong offset in the model shows here.
constexpr uint32_t READY = 0x400, CONFIG = 0x504, ERASEPAGE = 0x508, ERASEALL = 0x50C, ERASEPCR0 = 0x510,
                   ERASEUICR = 0x514, ICACHECNF = 0x540, IHIT = 0x548, IMISS = 0x54C;
constexpr uint32_t CONFIG_REN = 0, CONFIG_WEN = 1, CONFIG_EEN = 2;
constexpr uint32_t kUicr = 0x10001000, kPage = 0x1000;
// ICACHECNF's bits, from the same table.
constexpr uint32_t ICACHECNF_CACHEEN = 1u << 0, ICACHECNF_CACHEPROFEN = 1u << 8;

constexpr uint32_t kBase = 0x4001E000;
constexpr uint32_t kFlashWord = 0x1000, kRamWord = 0x20000000;

struct NvmcTest : ::testing::Test {
    NvmcTest() {
        nvmc().on_stall = [this](uint64_t cycles) {
            stalled += cycles;
            board.run_for(cycles);  // the core waits; time goes on
        };
    }
    TestBoard board;
    uint64_t stalled = 0;
    Nvmc& nvmc() { return board.chip.nvmc(); }
    void config(uint32_t mode) { board.write(kBase + CONFIG, mode); }
    bool store(uint32_t addr, uint32_t value, unsigned size = 4) { return board.bus.write(addr, size, value); }
};

TEST_F(NvmcTest, WritesOnlyClearBitsAndOnlyWhenEnabled) {
    EXPECT_EQ(board.read(0x7A000), 0xFFFFFFFFu);  // erased flash
    EXPECT_EQ(board.read(kUicr + 0x80), 0xFFFFFFFFu);
    EXPECT_TRUE(store(0x7A000, 0x12345678));  // CONFIG read-only: no effect
    EXPECT_EQ(board.read(0x7A000), 0xFFFFFFFFu);
    ASSERT_EQ(board.warnings.size(), 1u);
    EXPECT_NE(board.warnings[0].find("ignored"), std::string::npos) << board.warnings[0];

    config(CONFIG_WEN);
    EXPECT_EQ(board.read(kBase + CONFIG), CONFIG_WEN);
    EXPECT_TRUE(store(0x7A000, 0xFFFF0000));
    EXPECT_TRUE(store(0x7A000, 0x0F0F0F0F));  // a second write ANDs in: no bit comes back
    EXPECT_EQ(board.read(0x7A000), 0x0F0F0000u);
    EXPECT_TRUE(store(kUicr + 0x80, 0xCAFE0000));
    EXPECT_EQ(board.read(kUicr + 0x80), 0xCAFE0000u);
    // A byte or halfword store, or one off a word boundary, is a bus error.
    EXPECT_FALSE(store(0x7A004, 0, 1));
    EXPECT_FALSE(store(0x7A004, 0, 2));
    EXPECT_FALSE(store(0x7A006, 0));
    EXPECT_EQ(board.read(0x7A004), 0xFFFFFFFFu);
    // Erases need CONFIG.EEN.
    board.write(kBase + ERASEPAGE, 0x7A000);
    EXPECT_EQ(board.read(0x7A000), 0x0F0F0000u);
}

TEST_F(NvmcTest, ErasesAPageTheUicrOrEverything) {
    config(CONFIG_WEN);
    for (uint32_t addr : {0x79FFCu, 0x7A000u, 0x7AFFCu, 0x7B000u, kUicr}) store(addr, 0);
    config(CONFIG_EEN);
    board.write(kBase + ERASEPAGE, 0x7A010);  // any address in the page
    struct Word {
        uint32_t addr, value;
    };
    for (const Word& w :
         {Word{0x79FFC, 0}, Word{0x7A000, 0xFFFFFFFF}, Word{0x7AFFC, 0xFFFFFFFF}, Word{0x7B000, 0}, Word{kUicr, 0}})
        EXPECT_EQ(board.read(w.addr), w.value) << std::hex << w.addr;
    board.write(kBase + ERASEPCR0, 0x79000);
    EXPECT_EQ(board.read(0x79FFC), 0xFFFFFFFFu);
    board.write(kBase + ERASEUICR, 1);
    EXPECT_EQ(board.read(kUicr), 0xFFFFFFFFu);
    EXPECT_EQ(board.read(0x7B000), 0u);
    board.write(kBase + ERASEALL, 1);
    EXPECT_EQ(board.read(0x7B000), 0xFFFFFFFFu);
}

TEST_F(NvmcTest, AWriteAndAnEraseTakeTheirTimeWithTheCoreStalled) {
    const uint64_t write = kCoreClock.cycles_from_us(Nvmc::kWriteUs);
    const uint64_t erase = kCoreClock.cycles_from_us(Nvmc::kErasePageUs);
    config(CONFIG_WEN);
    store(0x7A000, 0);
    EXPECT_EQ(stalled, write);
    EXPECT_EQ(board.read(kBase + READY), 1u);  // the stall outlasted it
    // Seen by a debugger while the core does not wait: busy until the end.
    nvmc().on_stall = nullptr;
    store(0x7A004, 0);
    EXPECT_EQ(board.read(kBase + READY), 0u);
    board.run_for(write - 1);
    EXPECT_EQ(board.read(kBase + READY), 0u);
    board.run_for(1);
    EXPECT_EQ(board.read(kBase + READY), 1u);
    config(CONFIG_EEN);
    board.write(kBase + ERASEPAGE, 0x7A000);
    board.run_for(erase - 1);
    EXPECT_EQ(board.read(kBase + READY), 0u);
    board.run_for(1);
    EXPECT_EQ(board.read(kBase + READY), 1u);
}

TEST_F(NvmcTest, WarnsOfTooManyWritesToABlockBetweenErases) {
    config(CONFIG_WEN);
    for (uint32_t i = 0; i < FlashArray::kWritesPerBlock; ++i) store(0x7A000 + 4 * (i % 128), 0);
    EXPECT_TRUE(board.warnings.empty());
    store(0x7A000, 0);
    ASSERT_EQ(board.warnings.size(), 1u);
    EXPECT_NE(board.warnings[0].find("0x0007a000"), std::string::npos) << board.warnings[0];
    store(0x7A200, 0);  // the next block has its own count
    EXPECT_EQ(board.warnings.size(), 1u);
    config(CONFIG_EEN);
    board.write(kBase + ERASEPAGE, 0x7A000);
    config(CONFIG_WEN);
    for (uint32_t i = 0; i < FlashArray::kWritesPerBlock; ++i) store(0x7A000, 0);
    EXPECT_EQ(board.warnings.size(), 1u);  // the erase started the count again
}

// A cut during a write leaves the word between its old and its new value
// (some of the bits it was clearing); during an erase, arbitrary words; a
// cut once the operation is over changes nothing.
TEST_F(NvmcTest, APowerCutTearsTheOperationUnderWay) {
    nvmc().on_stall = nullptr;
    const uint64_t write = kCoreClock.cycles_from_us(Nvmc::kWriteUs);
    config(CONFIG_WEN);
    store(0x7A000, 0xFFFF0000);
    board.run_for(write);
    EXPECT_EQ(board.chip.flash().power_cut(board.events.now()), "");
    EXPECT_EQ(board.read(0x7A000), 0xFFFF0000u);

    store(0x7A004, 0x00000000);
    board.run_for(write / 2);
    EXPECT_NE(board.chip.flash().power_cut(board.events.now()), "");
    const uint32_t torn = board.read(0x7A004);
    EXPECT_NE(torn, 0u);
    EXPECT_NE(torn, 0xFFFFFFFFu);

    store(0x7A008, 0x0000FFFF);  // the torn word keeps the bits it was not clearing
    board.run_for(1);
    board.chip.flash().power_cut(board.events.now());
    EXPECT_EQ(board.read(0x7A008) & 0x0000FFFF, 0x0000FFFFu);

    config(CONFIG_EEN);
    board.write(kBase + ERASEPAGE, 0x7A000);
    board.run_for(100);
    board.chip.flash().power_cut(board.events.now());
    unsigned erased = 0;
    for (uint32_t addr = 0x7A000; addr < 0x7B000; addr += 4) erased += board.read(addr) == 0xFFFFFFFF;
    EXPECT_LT(erased, 4u);
}

// The file keeps flash and UICR across boards; the images' pages replace
// the file's, the others come from it.
TEST(FlashFileTest, KeepsTheFlashButForThePagesTheImagesProgram) {
    const std::string path = ::testing::TempDir() + "flash_file_test.bin";
    std::remove(path.c_str());
    const FlashFile file(path);
    {
        TestBoard board;
        file.restore(board.chip.flash());                                     // no file yet: nothing changes
        board.bus.load(0x1F000, std::vector<uint8_t>{1, 2, 3, 4}.data(), 4);  // "the image"
        board.chip.flash().write_word(0x7A000, 0x11111111, 0, 0);
        board.chip.flash().write_word(kUicr, 0x22222222, 0, 0);
        EXPECT_EQ(file.save(board.chip.flash()), "");
    }
    TestBoard board;
    board.bus.load(0x1F000, std::vector<uint8_t>{5, 6, 7, 8}.data(), 4);  // a rebuilt image
    file.restore(board.chip.flash());
    EXPECT_EQ(board.read(0x1F000), 0x08070605u);
    EXPECT_EQ(board.read(0x7A000), 0x11111111u);
    EXPECT_EQ(board.read(kUicr), 0x22222222u);

    std::ofstream(path, std::ios::binary | std::ios::trunc) << "short";
    EXPECT_THROW(file.restore(board.chip.flash()), LoadError);
    std::remove(path.c_str());
}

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

class FetchTimingTest : public CoreTest {
protected:
    FetchTimingTest() { cpu.set_memory_timing(&flash); }
    uint64_t cost_of_step() {
        const uint64_t before = cpu.cycles();
        EXPECT_EQ(cpu.step(), Halt::None);
        return cpu.cycles() - before;
    }
    // Two wait states on every flash word, as the cache-off NVMC gives; a
    // cache of four lines when it is turned on.
    MemoryTiming flash{0, 0x10000, {.fetch = 2, .cache_hit = 0, .cache_miss = 3, .data = 2}, 16, 4};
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

// Slow memory that ends inside a memory: loads on either side of its end,
// in turn, wait only inside it.
TEST_F(FetchTimingTest, LoadsWaitOnlyInsideTheSlowRange) {
    MemoryTiming half{0, 0x8000, {.data = 2}};
    cpu.set_memory_timing(&half);
    code(kRam, {kLdrR0R1, kNop, kLdrR0R1, kNop, kLdrR0R1});
    cpu.bx_write_pc(kRam | 1);
    for (const uint32_t addr : {0x7FFCu, 0x8000u, 0x7FFCu}) {
        cpu.r[1] = addr;
        EXPECT_EQ(cost_of_step(), isa::timing::kLoad + (addr < 0x8000 ? 2 : 0)) << std::hex << addr;
        cost_of_step();  // the NOP: no pipelining of the next load with this one
    }
}

// Blocks time their fetches as stepping does in each state of the cache:
// a loop longer than the cache, in blocks that continue one another in the
// middle of a word, with 32-bit instructions across words and lines and a
// load of flash.
TEST_F(FetchTimingTest, BlocksWaitAsSteppingDoes) {
    constexpr uint16_t kNopW[] = {0xF3AF, 0x8000}, kSubsR4 = 0x3C01;
    std::vector<uint16_t> loop = {kNop, kNopW[0], kNopW[1], kLdrR0R1};
    for (int i = 0; i < 19; ++i) loop.push_back(kNop);  // the NOP.W after them crosses a line
    loop.insert(loop.end(), {kNopW[0], kNopW[1], kSubsR4});
    const auto back = static_cast<int>(loop.size() * 2 + 4);  // BNE's offset to the loop's start
    loop.push_back(uint16_t(0xD100 | ((-back / 2) & 0xFF)));
    loop.push_back(kBkpt);
    code(0x800, loop);
    using enum MemoryTiming::Cache;
    const struct {
        MemoryTiming::Cache cache;
        bool profiling;
    } states[] = {{Off, false}, {On, false}, {On, true}, {Bypassed, false}, {Bypassed, true}};
    for (const auto& state : states) {
        uint64_t cycles[2];
        uint32_t counts[2][2];
        for (int blocks = 0; blocks < 2; ++blocks) {
            flash.configure_cache(state.cache, state.profiling);
            flash.invalidate_cache();
            flash.hits = flash.misses = 0;
            cpu.reset();
            cpu.bx_write_pc(0x801);
            cpu.r[1] = 0x100;
            cpu.r[4] = 3;
            const uint64_t start = cpu.cycles(), until = ~uint64_t{0};
            Halt halt = Halt::None;
            for (int i = 0; i < 1000 && halt == Halt::None; ++i) halt = blocks ? cpu.run(until) : cpu.step();
            ASSERT_EQ(halt, Halt::Breakpoint);
            cycles[blocks] = cpu.cycles() - start;
            counts[blocks][0] = flash.hits;
            counts[blocks][1] = flash.misses;
        }
        const auto which = ::testing::Message() << "cache " << int(state.cache) << " profiling " << state.profiling;
        EXPECT_EQ(cycles[1], cycles[0]) << which;
        EXPECT_EQ(counts[1][0], counts[0][0]) << which;
        EXPECT_EQ(counts[1][1], counts[0][1]) << which;
    }
}

// The cache turned on between two blocks, the second continuing in the
// word the first fetched last: its line is not there, so the next word of
// the line misses as stepping finds. Straight code stopped at every cycle.
TEST_F(FetchTimingTest, BlockAfterTheCacheTurnsOnWaitsAsSteppingDoes) {
    std::vector<uint16_t> straight(24, kNop);
    straight.push_back(kBkpt);
    code(0x800, straight);
    for (uint64_t stop = 1; stop < 30; ++stop) {
        uint64_t cycles[2];
        for (int blocks = 0; blocks < 2; ++blocks) {
            flash.configure_cache(MemoryTiming::Cache::Off, false);
            cpu.reset();
            cpu.bx_write_pc(0x801);
            const uint64_t start = cpu.cycles(), until = start + stop;
            if (blocks)
                cpu.run(until);
            else
                while (cpu.cycles() < until) ASSERT_EQ(cpu.step(), Halt::None);
            flash.invalidate_cache();
            flash.configure_cache(MemoryTiming::Cache::On, false);
            Halt halt = Halt::None;
            const uint64_t end = ~uint64_t{0};
            for (int i = 0; i < 100 && halt == Halt::None; ++i) halt = blocks ? cpu.run(end) : cpu.step();
            ASSERT_EQ(halt, Halt::Breakpoint);
            cycles[blocks] = cpu.cycles() - start;
        }
        EXPECT_EQ(cycles[1], cycles[0]) << "stopped after " << stop << " cycles";
    }
}

}  // namespace
}  // namespace sim::test
