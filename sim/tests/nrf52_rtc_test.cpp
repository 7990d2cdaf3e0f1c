// RTC0-RTC2: counting on LFCLK edges at 32.768 kHz, PRESCALER, compare with
// the COUNTER + 2 rule, overflow, event control and the interrupt lines.
// Offsets are the register map's numbers, not the model's constants.
#include "nrf52_test_board.h"

#include <gtest/gtest.h>

namespace sim::test {
namespace {

constexpr uint32_t kClock = 0x40000000, kRtc0 = 0x4000B000, kRtc1 = 0x40011000, kRtc2 = 0x40024000;
constexpr uint32_t kStart = 0x000, kStop = 0x004, kClear = 0x008, kTrigOvrflw = 0x00C, kEventsTick = 0x100,
                   kEventsOvrflw = 0x104, kEventsCompare0 = 0x140, kIntenSet = 0x304, kIntenClr = 0x308, kEvten = 0x340,
                   kEvtenSet = 0x344, kEvtenClr = 0x348, kCounter = 0x504, kPrescaler = 0x508, kCc0 = 0x540;
constexpr uint32_t kTickBit = 1u << 0, kOvrflwBit = 1u << 1;
constexpr uint32_t compare_bit(unsigned n) { return 1u << (16 + n); }
// STOP, CLEAR and TRIGOVRFLW act 15.26-45.78 us after the write: 976.6 to
// 2929.7 core cycles.
constexpr uint64_t kTaskDelayMin = 977, kTaskDelayMax = 2930;

struct RtcTest : ::testing::Test {
    TestBoard board;
    uint64_t lf_origin = 0;

    uint32_t reg(uint32_t offset, uint32_t base = kRtc1) { return board.read(base + offset); }
    void set(uint32_t offset, uint32_t value, uint32_t base = kRtc1) { board.write(base + offset, value); }

    // The 32.768 kHz crystal, started as the firmware does.
    void start_lfclk() {
        board.write(kClock + 0x518, 1);                                // LFCLKSRC = Xtal
        board.write(kClock + 0x008, 1);                                // TASKS_LFCLKSTART
        while (board.read(kClock + 0x104) == 0) board.run_for(64000);  // EVENTS_LFCLKSTARTED
        lf_origin = board.events.now();
    }
    // Core cycle of LFCLK edge n: 64 MHz / 32768 Hz = 1953.125 cycles apart.
    uint64_t edge(uint64_t n) const { return lf_origin + (n * 15625 + 7) / 8; }
};

TEST_F(RtcTest, CountsLfclkEdgesExactlyAndOnlyWhileLfclkRuns) {
    set(kStart, 1);
    board.run_for(1'000'000);
    EXPECT_EQ(reg(kCounter), 0u) << "no LFCLK yet";
    start_lfclk();
    // Edge 0 is the clock's start; the counter moves on every later edge.
    for (uint64_t n : {1u, 2u, 3u, 8u, 32768u}) {
        board.run_to(edge(n) - 1);
        EXPECT_EQ(reg(kCounter), n - 1) << n;
        board.run_to(edge(n));
        EXPECT_EQ(reg(kCounter), n) << n;
    }
    EXPECT_EQ(edge(32768) - lf_origin, 64'000'000u) << "one second, no drift";
    board.write(kClock + 0x00C, 1);  // TASKS_LFCLKSTOP
    board.run_for(10'000'000);
    EXPECT_EQ(reg(kCounter), 32768u);
}

TEST_F(RtcTest, PrescalerDividesAndIsWritableOnlyWhileStopped) {
    start_lfclk();
    set(kPrescaler, 0x1003);  // 12 bits
    EXPECT_EQ(reg(kPrescaler), 3u);
    set(kStart, 1);
    set(kPrescaler, 7);
    EXPECT_EQ(reg(kPrescaler), 3u) << "ignored while running";
    const uint64_t base = (board.events.now() - lf_origin) * 8 / 15625;  // the edge START saw
    board.run_to(edge(base + 4) - 1);
    EXPECT_EQ(reg(kCounter), 0u);
    board.run_to(edge(base + 8));
    EXPECT_EQ(reg(kCounter), 2u);
    set(kStop, 1);
    board.run_for(1'000'000);
    EXPECT_EQ(reg(kCounter), 2u) << "STOP freezes";
    set(kPrescaler, 0);
    EXPECT_EQ(reg(kPrescaler), 0u);
    set(kClear, 1);
    board.run_for(kTaskDelayMax);
    EXPECT_EQ(reg(kCounter), 0u);
}

// nRF52832 datasheet, RTC (as a review against it reported): CLEAR
// clears the prescaler with the counter, so at PRESCALER 327 the first
// increment after a CLEAR half-way through a period comes a whole period
// (328 edges) later, not half of one.
TEST_F(RtcTest, ClearRestartsThePrescaler) {
    start_lfclk();
    set(kPrescaler, 327);
    set(kStart, 1);
    board.run_to(edge(328 + 164));
    EXPECT_EQ(reg(kCounter), 1u);
    set(kClear, 1);  // acts half a period after the next edge, 493
    board.run_to(edge(493) + kTaskDelayMin);
    EXPECT_EQ(reg(kCounter), 0u);
    board.run_to(edge(2 * 328) + 1);
    EXPECT_EQ(reg(kCounter), 0u) << "the old period's end is no increment";
    board.run_to(edge(493 + 328) - 1);
    EXPECT_EQ(reg(kCounter), 0u);
    board.run_to(edge(493 + 328));
    EXPECT_EQ(reg(kCounter), 1u) << "a whole period after CLEAR acted";
}

// nRF52832 datasheet, the RTC's task delay (as a review against it
// reported): CLEAR, STOP and TRIGOVRFLW take effect 15.26-45.78 us after the
// write, so COUNTER read right after CLEAR still shows the old count and
// STOP lets it run on until then. Each is written at an LFCLK edge, half-way
// through a period and just before the next edge.
TEST_F(RtcTest, ClearStopAndTrigOvrflwActAfterTheTaskDelay) {
    const struct {
        const char* name;
        uint32_t task;
        uint32_t acted;  // COUNTER once the task has acted
    } tasks[] = {{"CLEAR", kClear, 0}, {"TRIGOVRFLW", kTrigOvrflw, 0xFFFFF0}, {"STOP", kStop, 9}};
    for (const auto& t : tasks) {
        for (uint64_t into_period : {0u, 976u, 1952u}) {
            const std::string where = std::string(t.name) + " at " + std::to_string(into_period);
            board.bus.reset_devices();
            start_lfclk();
            set(kStart, 1);  // counts from edge 1
            const uint64_t written = edge(8) + into_period;
            board.run_to(written);
            set(t.task, 1);
            EXPECT_EQ(reg(kCounter), 8u) << where << ": not yet";
            uint64_t delay = 0;
            while (reg(kCounter) != t.acted && delay <= kTaskDelayMax) {
                board.run_for(1);
                ++delay;
            }
            if (t.task == kStop) {
                EXPECT_EQ(board.events.now(), edge(9)) << where << ": the next edge still counts";
                board.run_for(10 * 1954);
                EXPECT_EQ(reg(kCounter), 9u) << where << ": then frozen";
            } else {
                EXPECT_GE(delay, kTaskDelayMin) << where;
                EXPECT_LE(delay, kTaskDelayMax) << where;
            }
        }
    }
}

TEST_F(RtcTest, CompareFollowsTheCounterPlusTwoRule) {
    start_lfclk();
    set(kStart, 1);
    board.run_to(edge(100));
    ASSERT_EQ(reg(kCounter), 100u);
    set(kIntenSet, compare_bit(2));
    // CC written `delta` ahead of COUNTER = N.
    const struct {
        uint32_t delta;
        bool fires;  // within the run, at N + delta
    } cases[] = {
        {0, false},                     // equal: only after the counter comes round
        {1, false},                     // N + 1: may be missed, and the model misses it
        {2, true},                      // N + 2: always
        {50, true}, {0xFFFFFF, false},  // one behind: after the wrap
    };
    for (const auto& c : cases) {
        const uint32_t at = reg(kCounter);
        set(kCc0 + 8, (at + c.delta) | 0xFF000000);  // 24 bits kept
        EXPECT_EQ(reg(kCc0 + 8), (at + c.delta) & 0xFFFFFF);
        const uint64_t start = (board.events.now() - lf_origin) * 8 / 15625;
        bool fired = false;
        for (uint64_t n = start + 1; n <= start + 60 && !fired; ++n) {
            board.run_to(edge(n));
            fired = reg(kEventsCompare0 + 8) != 0;
            if (fired) {
                EXPECT_EQ(reg(kCounter), at + c.delta) << c.delta;
                EXPECT_TRUE(board.irq.level[17]);
                EXPECT_EQ(board.events.now(), edge(n)) << "on the edge itself";
            }
        }
        EXPECT_EQ(fired, c.fires) << "CC at COUNTER + " << c.delta;
        set(kEventsCompare0 + 8, 0);
        EXPECT_EQ(reg(kEventsCompare0 + 8), 0u);  // the read-back lands the clear
        EXPECT_FALSE(board.irq.level[17]);
    }
}

TEST_F(RtcTest, CompareOneAheadOfAStoppedCounterFires) {
    start_lfclk();
    set(kStart, 1);
    board.run_to(edge(10));
    set(kStop, 1);
    board.run_for(kTaskDelayMax);
    EXPECT_EQ(reg(kCounter), 11u) << "stopped after edge 11";
    set(kCc0, 12);
    set(kIntenSet, compare_bit(0));
    set(kStart, 1);
    // Run late, as the machine may by part of an instruction (here by more
    // than a tick): the event still takes its own increment.
    board.events.advance_to(edge(13));
    board.events.run_due();
    EXPECT_EQ(reg(kEventsCompare0), 1u);
    EXPECT_EQ(reg(kCounter), 13u);
}

TEST_F(RtcTest, OverflowWrapsTheCounterToZero) {
    start_lfclk();
    set(kIntenSet, kOvrflwBit);
    set(kStart, 1);
    set(kTrigOvrflw, 1);
    board.run_for(kTaskDelayMax);
    EXPECT_EQ(reg(kCounter), 0xFFFFF0u);
    set(kCc0, 0x000002);
    set(kIntenSet, compare_bit(0));
    board.run_for(15 * 1954);
    EXPECT_EQ(reg(kCounter), 0xFFFFFFu);
    EXPECT_EQ(reg(kEventsOvrflw), 0u);
    board.run_for(1954);
    EXPECT_EQ(reg(kCounter), 0u);
    EXPECT_EQ(reg(kEventsOvrflw), 1u);
    EXPECT_TRUE(board.irq.level[17]);
    set(kEventsOvrflw, 0);
    board.run_for(2 * 1954);
    EXPECT_EQ(reg(kEventsCompare0), 1u) << "a CC set before the wrap fires after it";
}

TEST_F(RtcTest, EventsAreGeneratedOnlyWhileEnabledInEvtenOrInten) {
    start_lfclk();
    set(kStart, 1);
    EXPECT_TRUE(board.events.empty()) << "nothing enabled: nothing scheduled";
    board.run_for(10 * 1954);
    EXPECT_EQ(reg(kEventsTick), 0u);
    set(kEvtenSet, kTickBit | kOvrflwBit | compare_bit(3));
    EXPECT_EQ(reg(kEvten), kTickBit | kOvrflwBit | compare_bit(3));
    board.run_for(1954);
    EXPECT_EQ(reg(kEventsTick), 1u);
    EXPECT_FALSE(board.irq.level[17]) << "EVTEN routes the event, it raises no interrupt";
    set(kIntenSet, kTickBit);
    EXPECT_TRUE(board.irq.level[17]);
    EXPECT_EQ(reg(kIntenClr), kTickBit);
    set(kIntenClr, kTickBit);
    EXPECT_EQ(reg(kIntenClr), 0u);  // the read-back lands the write
    EXPECT_FALSE(board.irq.level[17]);
    set(kEvtenClr, kTickBit | kOvrflwBit | compare_bit(3));
    set(kEvten, 0);
    EXPECT_TRUE(board.events.empty());
}

TEST_F(RtcTest, ThreeInstancesWithTheirLinesAndCompareChannels) {
    start_lfclk();
    const struct {
        uint32_t base;
        unsigned line, channels;
    } rtcs[] = {{kRtc0, 11, 3}, {kRtc1, 17, 4}, {kRtc2, 36, 4}};
    for (const auto& r : rtcs) {
        set(kStart, 1, r.base);
        set(kIntenSet, kTickBit, r.base);
        board.run_for(1954);
        EXPECT_TRUE(board.irq.level[r.line]) << std::hex << r.base;
        set(kIntenClr, kTickBit, r.base);
        set(kCc0 + 4 * (r.channels - 1), 0x123, r.base);
        EXPECT_EQ(reg(kCc0 + 4 * (r.channels - 1), r.base), 0x123u);
    }
    EXPECT_TRUE(board.warnings.empty());
    EXPECT_EQ(reg(kCc0 + 12, kRtc0), 0u) << "RTC0 has no CC[3]";
    EXPECT_EQ(board.warnings.size(), 1u);
}

}  // namespace
}  // namespace sim::test
