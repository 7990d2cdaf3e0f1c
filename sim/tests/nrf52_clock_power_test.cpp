// CLOCK and POWER: oscillator start-up timing, events and the POWER_CLOCK
// line, calibration and its timer, System OFF, the register at 0x5A0.
#include "nrf52_test_board.h"

#include <gtest/gtest.h>

namespace sim::test {
namespace {

constexpr uint32_t kBase = 0x40000000;
using CP = ClockPower;

struct ClockPowerTest : ::testing::Test {
    TestBoard board;
    uint32_t reg(uint32_t offset) { return board.read(kBase + offset); }
    void set(uint32_t offset, uint32_t value) { board.write(kBase + offset, value); }
};

TEST_F(ClockPowerTest, HfclkStartedFollowsTheCrystalStartupTime) {
    EXPECT_EQ(CP::kHfxoStartupCycles, 23040u);  // 360 us at 64 MHz
    // cpu_init's sequence.
    set(CP::kLfclkSrc, 1);
    set(CP::kEventsHfclkStarted, 0);
    set(CP::kTasksHfclkStart, 1);
    EXPECT_EQ(reg(CP::kHfclkRun), 1u);
    EXPECT_TRUE(board.chip.busy());
    board.run_to(CP::kHfxoStartupCycles - 1);
    EXPECT_EQ(reg(CP::kEventsHfclkStarted), 0u);
    EXPECT_EQ(reg(CP::kHfclkStat), 0u);
    board.run_to(CP::kHfxoStartupCycles);
    EXPECT_EQ(reg(CP::kEventsHfclkStarted), 1u);
    EXPECT_EQ(reg(CP::kHfclkStat), 0x10001u);  // running, from the crystal
    EXPECT_FALSE(board.chip.busy());
    EXPECT_FALSE(board.irq.level[Nrf52832::kPowerClockIrq]);  // not enabled
    // A start while it runs reports it again at once.
    set(CP::kEventsHfclkStarted, 0);
    set(CP::kTasksHfclkStart, 1);
    EXPECT_EQ(reg(CP::kEventsHfclkStarted), 1u);
}

TEST_F(ClockPowerTest, HfclkStopAbandonsTheStart) {
    set(CP::kTasksHfclkStart, 1);
    board.run_for(100);
    set(CP::kTasksHfclkStop, 1);
    EXPECT_FALSE(board.chip.busy());
    board.run_for(CP::kHfxoStartupCycles);
    EXPECT_EQ(reg(CP::kEventsHfclkStarted), 0u);
    EXPECT_EQ(reg(CP::kHfclkRun), 0u);
    // Writing 0 to a task does nothing.
    set(CP::kTasksHfclkStart, 0);
    EXPECT_FALSE(board.chip.busy());
}

TEST_F(ClockPowerTest, InterruptLineFollowsEnabledEvents) {
    set(CP::kTasksHfclkStart, 1);
    board.write(kBase + EventLines::kIntenSet, 1u << CP::kHfclkStarted | 0x80000000);  // bit 31 not implemented
    EXPECT_EQ(reg(EventLines::kIntenSet), 1u);
    EXPECT_EQ(reg(EventLines::kIntenClr), 1u);
    board.run_for(CP::kHfxoStartupCycles);
    EXPECT_TRUE(board.irq.level[Nrf52832::kPowerClockIrq]);
    set(CP::kEventsHfclkStarted, 0);
    EXPECT_FALSE(board.irq.level[Nrf52832::kPowerClockIrq]);
    set(CP::kEventsHfclkStarted, 1);  // software may set an event
    EXPECT_TRUE(board.irq.level[Nrf52832::kPowerClockIrq]);
    board.write(kBase + EventLines::kIntenClr, 1);
    EXPECT_FALSE(board.irq.level[Nrf52832::kPowerClockIrq]);
    EXPECT_EQ(reg(EventLines::kIntenSet), 0u);
}

TEST_F(ClockPowerTest, LfclkStartsFromTheSourceSelectedAtStart) {
    set(CP::kLfclkSrc, 1);  // crystal
    set(CP::kTasksLfclkStart, 1);
    set(CP::kLfclkSrc, 0);  // too late to matter
    EXPECT_EQ(reg(CP::kLfclkSrcCopy), 1u);
    board.run_for(CP::kLfxoStartupCycles - 1);
    EXPECT_EQ(reg(CP::kLfclkStat), 0u);
    board.run_for(1);
    EXPECT_EQ(reg(CP::kEventsLfclkStarted), 1u);
    EXPECT_EQ(reg(CP::kLfclkStat), 0x10001u);
    set(CP::kTasksLfclkStop, 1);
    EXPECT_EQ(reg(CP::kLfclkStat), 0u);
    EXPECT_EQ(reg(CP::kLfclkRun), 0u);
}

TEST_F(ClockPowerTest, CalibrationAndItsTimer) {
    set(CP::kTasksCal, 1);
    board.run_for(CP::kCalibrationCycles);
    EXPECT_EQ(reg(CP::kEventsDone), 1u);
    set(CP::kCtiv, 2);  // 0.5 s
    set(CP::kTasksCtStart, 1);
    board.run_for(2 * CP::kCtivUnitCycles - 1);
    EXPECT_EQ(reg(CP::kEventsCtto), 0u);
    board.run_for(1);
    EXPECT_EQ(reg(CP::kEventsCtto), 1u);
    set(CP::kEventsCtto, 0);
    set(CP::kTasksCtStart, 1);
    set(CP::kTasksCtStop, 1);
    board.run_for(2 * CP::kCtivUnitCycles);
    EXPECT_EQ(reg(CP::kEventsCtto), 0u);
}

TEST_F(ClockPowerTest, SystemOffOnlyOnOne) {
    int calls = 0;
    board.chip.clock_power().on_system_off = [&] { ++calls; };
    set(CP::kSystemOff, 0);
    EXPECT_EQ(calls, 0);
    set(CP::kSystemOff, 1);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(board.chip.clock_power().system_off());
    EXPECT_EQ(reg(CP::kSystemOff), 0u);  // write-only
}

TEST_F(ClockPowerTest, UndocumentedRegisterRecordsWrites) {
    board.run_to(42);
    set(CP::kUndocumented, 3);
    EXPECT_EQ(reg(CP::kUndocumented), 3u);
    for (unsigned i = 0; i < CP::kRecordedWrites + 4; ++i) set(CP::kUndocumented, i);
    const ClockPower& cp = board.chip.clock_power();
    ASSERT_EQ(cp.undocumented_writes().size(), CP::kRecordedWrites);
    EXPECT_EQ(cp.undocumented_writes()[0].value, 3u);
    EXPECT_EQ(cp.undocumented_writes()[0].cycle, 42u);
    EXPECT_EQ(cp.undocumented_write_count(), CP::kRecordedWrites + 5);
}

TEST_F(ClockPowerTest, RetainedAndStatusRegisters) {
    set(CP::kGpRegRet, 0x1A5);
    EXPECT_EQ(reg(CP::kGpRegRet), 0xA5u);  // 8 bits
    set(CP::kDcdcEn, 1);
    EXPECT_EQ(reg(CP::kDcdcEn), 1u);
    set(CP::kHfclkStat, 0x10001);  // read-only
    EXPECT_EQ(reg(CP::kHfclkStat), 0u);
    EXPECT_TRUE(board.warnings.empty());
}

}  // namespace
}  // namespace sim::test
