// TIMER0-TIMER4: the step rate from PRESCALER, BITMODE's wrap, CAPTURE,
// COMPARE with the CLEAR and STOP shorts, counter mode, the five instances.
// Offsets are the register map's numbers, not the model's constants.
#include "nrf52_test_board.h"

#include <gtest/gtest.h>

namespace sim::test {
namespace {

// Drives the timers through bus reads and writes and checks the count, the compare events and the
// interrupt lines at exact core cycles. The fixture adds its variable `base` to the offsets, so
// the same helpers serve another instance once a test changes it. Time stands still until a test
// moves the board's queue, and the count is seen through a capture task followed by a read of the
// CC register it fills.
constexpr uint32_t kTimer0 = 0x40008000;
constexpr uint32_t kStart = 0x000, kStop = 0x004, kCount = 0x008, kClear = 0x00C, kShutdown = 0x010, kCapture0 = 0x040,
                   kEventsCompare0 = 0x140, kShorts = 0x200, kIntenSet = 0x304, kIntenClr = 0x308, kMode = 0x504,
                   kBitmode = 0x508, kPrescaler = 0x510, kCc0 = 0x540;

struct PeripheralTimerTest : ::testing::Test {
    TestBoard board;
    uint32_t base = kTimer0;

    uint32_t reg(uint32_t offset) { return board.read(base + offset); }
    void set(uint32_t offset, uint32_t value) { board.write(base + offset, value); }
    // CAPTURE[n] copies the running count into CC[n], so a compare value kept in that channel is
    // lost; a test that still needs one captures in another channel.
    uint32_t capture(unsigned n = 0) {
        set(kCapture0 + 4 * n, 1);
        return reg(kCc0 + 4 * n);
    }
};

TEST_F(PeripheralTimerTest, StepsAtSixteenMegahertzOverTwoToThePrescaler) {
    EXPECT_EQ(reg(kPrescaler), 4u) << "reset value: 1 MHz";
    EXPECT_EQ(reg(kBitmode), 0u);
    const struct {
        uint32_t prescaler;
        uint64_t cycles_per_step;                          // of the 64 MHz core clock
    } cases[] = {{0, 4}, {4, 64}, {9, 2048}, {15, 2048}};  // above 9 acts as 9
    // A step is 4 * 2^PRESCALER core cycles: 4 gives 64, 9 gives 2048. STOP and CLEAR come first
    // because PRESCALER must not change under a running timer and the count must begin at 0.
    for (const auto& c : cases) {
        set(kStop, 1);
        set(kClear, 1);
        set(kPrescaler, c.prescaler);
        set(kStart, 1);
        board.run_for(10 * c.cycles_per_step - 1);
        EXPECT_EQ(capture(), 9u) << c.prescaler;
        board.run_for(1);
        EXPECT_EQ(capture(), 10u) << c.prescaler;
    }
    set(kStop, 1);
    board.run_for(100000);
    EXPECT_EQ(capture(1), 10u) << "STOP holds the count";
    EXPECT_TRUE(board.events.empty()) << "a stopped timer queues nothing";
    set(kStart, 1);
    board.run_for(2048);
    EXPECT_EQ(capture(1), 11u) << "START goes on from the count";
}

TEST_F(PeripheralTimerTest, BitmodeSetsWhereTheCountWraps) {
    set(kPrescaler, 0);
    const struct {
        uint32_t bitmode;
        uint64_t wrap;
    } cases[] = {{1, 1ull << 8}, {0, 1ull << 16}, {2, 1ull << 24}};
    for (const auto& c : cases) {
        set(kStop, 1);
        set(kClear, 1);
        set(kBitmode, c.bitmode);
        set(kStart, 1);
        // With a step of 4 cycles, 8 bits take 255 * 4 = 1020 cycles to reach 255, and the next 4
        // wrap the count to 0.
        board.run_for((c.wrap - 1) * 4);
        EXPECT_EQ(capture(), c.wrap - 1) << c.bitmode;
        board.run_for(4);
        EXPECT_EQ(capture(), 0u) << c.bitmode;
    }
    set(kStop, 1);
    set(kClear, 1);
    set(kBitmode, 3);
    set(kStart, 1);
    // One step past 2^24: a count still 24 bits wide would read 1 here.
    board.run_for((1ull << 24) * 4 + 4);
    EXPECT_EQ(capture(), (1u << 24) + 1) << "32 bits go past 24";
}

TEST_F(PeripheralTimerTest, CompareWithTheClearShortRepeatsAndTheStopShortStops) {
    set(kPrescaler, 0);
    set(kCc0 + 4, 1000);
    set(kShorts, 1u << 1);  // COMPARE1_CLEAR
    set(kIntenSet, 1u << 17);
    EXPECT_EQ(reg(kIntenClr), 1u << 17);
    const uint64_t start = board.events.now();
    set(kStart, 1);
    // CC[1] at 1000 is 4000 cycles, and the clear makes that the period. Times are taken from
    // `start`, so a drift in one round shows in the next.
    for (uint64_t n = 1; n <= 3; ++n) {
        board.run_to(start + n * 4000 - 1);
        EXPECT_EQ(reg(kEventsCompare0 + 4), 0u) << n;
        board.run_to(start + n * 4000);
        EXPECT_EQ(reg(kEventsCompare0 + 4), 1u) << n;
        EXPECT_TRUE(board.irq.level[8]);
        EXPECT_EQ(capture(), 0u) << "cleared on the compare";
        set(kEventsCompare0 + 4, 0);
        EXPECT_EQ(reg(kEventsCompare0 + 4), 0u);  // the read-back lands the clear
        EXPECT_FALSE(board.irq.level[8]);
    }
    // The machine may run an event late by part of an instruction: the
    // compare still happens on its own step.
    board.events.advance_to(start + 4 * 4000 + 5);
    // run_to would run the event at its due cycle, so the queue is driven directly: the compare
    // due at start + 16000 runs 5 cycles late.
    board.events.run_due();
    EXPECT_EQ(reg(kEventsCompare0 + 4), 1u);
    EXPECT_EQ(capture(), 1u) << "cleared at the compare, one step since";
    set(kEventsCompare0 + 4, 0);
    // Lands on start + 20000, the fifth compare, which shows that the late run did not shift the
    // period.
    board.run_for(4000 - 5);
    EXPECT_EQ(reg(kEventsCompare0 + 4), 1u);
    set(kEventsCompare0 + 4, 0);
    set(kShorts, 1u << 9);  // COMPARE1_STOP
    // The fifth compare still cleared the count, so the next comes 4000 cycles later; with the
    // clear short gone, the count then stays at 1000.
    board.run_for(4000);
    EXPECT_EQ(reg(kEventsCompare0 + 4), 1u);
    board.run_for(40000);
    EXPECT_EQ(capture(), 1000u) << "stopped at the compare";
    EXPECT_TRUE(board.events.empty());
}

TEST_F(PeripheralTimerTest, CounterModeStepsOnTheCountTask) {
    set(kMode, 1);
    set(kCc0, 3);
    set(kCount, 1);
    EXPECT_EQ(capture(1), 0u) << "COUNT does nothing before START";
    set(kStart, 1);
    // At the reset prescaler, timer mode would make 15625 steps in this time.
    board.run_for(1'000'000);
    EXPECT_EQ(capture(1), 0u) << "no steps by time in counter mode";
    for (int i = 0; i < 3; ++i) set(kCount, 1);
    EXPECT_EQ(reg(kEventsCompare0), 1u);
    EXPECT_EQ(capture(1), 3u);
    set(kMode, 2);  // low-power counter
    set(kCount, 1);
    EXPECT_EQ(capture(1), 4u);
    set(kShutdown, 1);
    set(kCount, 1);
    EXPECT_EQ(capture(1), 4u) << "SHUTDOWN stops";
    set(kMode, 0);
    set(kStart, 1);
    set(kCount, 1);
    EXPECT_EQ(capture(1), 4u) << "COUNT is for counter mode only";
}

// nRF52832 datasheet, TIMER: the result of writing PRESCALER or
// BITMODE while the timer runs is undefined, so such a write is warned, once
// per register; the same writes to a stopped timer are not.
TEST_F(PeripheralTimerTest, PrescalerAndBitmodeWrittenWhileRunningAreWarned) {
    set(kPrescaler, 2);
    set(kBitmode, 3);
    EXPECT_TRUE(board.warnings.empty()) << "stopped: nothing to warn";
    set(kStart, 1);
    set(kPrescaler, 2);
    EXPECT_TRUE(board.warnings.empty()) << "the value it has already";
    set(kPrescaler, 5);
    set(kPrescaler, 6);
    set(kBitmode, 1);
    ASSERT_EQ(board.warnings.size(), 2u);
    EXPECT_NE(board.warnings[0].find("PRESCALER written while the timer runs"), std::string::npos) << board.warnings[0];
    EXPECT_NE(board.warnings[1].find("BITMODE"), std::string::npos) << board.warnings[1];
}

TEST_F(PeripheralTimerTest, FiveInstancesWithTheirLinesAndChannels) {
    const struct {
        uint32_t base;
        unsigned line, channels;
    } timers[] = {
        {0x40008000, 8, 4}, {0x40009000, 9, 4}, {0x4000A000, 10, 4}, {0x4001A000, 26, 6}, {0x4001B000, 27, 6}};
    for (const auto& t : timers) {
        base = t.base;
        set(kPrescaler, 0);
        set(kMode, 1);
        set(kStart, 1);
        // The top channel tells four channels from six: 3 with interrupt bit 19, or 5 with bit 21.
        // With CC at 1 in counter mode, a single COUNT raises its compare at once.
        const unsigned last = t.channels - 1;
        set(kCc0 + 4 * last, 1);
        set(kIntenSet, 1u << (16 + last));
        set(kCount, 1);
        EXPECT_TRUE(board.irq.level[t.line]) << std::hex << t.base;
        EXPECT_EQ(capture(last), 1u);
        set(kStop, 1);
    }
    EXPECT_TRUE(board.warnings.empty());
    base = kTimer0;
    // The list was empty just before, so it can hold only the warning that this read adds.
    EXPECT_EQ(reg(kCc0 + 16), 0u) << "TIMER0 has no CC[4]";
    EXPECT_EQ(board.warnings.size(), 1u);
}

}  // namespace
}  // namespace sim::test
