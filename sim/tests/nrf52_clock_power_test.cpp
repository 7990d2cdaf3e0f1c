// CLOCK and POWER: oscillator start-up timing, events and the POWER_CLOCK
// line, calibration and its timer, System OFF, the register at 0x5A0.
#include "nrf52_test_board.h"

#include <gtest/gtest.h>

namespace sim::test {
namespace {

// Register offsets as the datasheet numbers them, not the
// model's own constants, so that a wrong offset in the model shows here.
constexpr uint32_t TASKS_HFCLKSTART = 0x000, TASKS_HFCLKSTOP = 0x004, TASKS_LFCLKSTART = 0x008, TASKS_LFCLKSTOP = 0x00C,
                   TASKS_CAL = 0x010, TASKS_CTSTART = 0x014, TASKS_CTSTOP = 0x018, EVENTS_HFCLKSTARTED = 0x100,
                   EVENTS_LFCLKSTARTED = 0x104, EVENTS_DONE = 0x10C, EVENTS_CTTO = 0x110, INTENSET = 0x304,
                   INTENCLR = 0x308, HFCLKRUN = 0x408, HFCLKSTAT = 0x40C, LFCLKRUN = 0x414, LFCLKSTAT = 0x418,
                   LFCLKSRCCOPY = 0x41C, SYSTEMOFF = 0x500, LFCLKSRC = 0x518, GPREGRET = 0x51C, CTIV = 0x538,
                   DCDCEN = 0x578, REG_5A0 = 0x5A0;
// The INTEN bit of HFCLKSTARTED, from the same table.
constexpr unsigned INTEN_HFCLKSTARTED = 0;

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
    set(LFCLKSRC, 1);
    set(EVENTS_HFCLKSTARTED, 0);
    set(TASKS_HFCLKSTART, 1);
    EXPECT_EQ(reg(HFCLKRUN), 1u);
    EXPECT_TRUE(board.chip.busy());
    board.run_to(CP::kHfxoStartupCycles - 1);
    EXPECT_EQ(reg(EVENTS_HFCLKSTARTED), 0u);
    EXPECT_EQ(reg(HFCLKSTAT), 0u);
    board.run_to(CP::kHfxoStartupCycles);
    EXPECT_EQ(reg(EVENTS_HFCLKSTARTED), 1u);
    EXPECT_EQ(reg(HFCLKSTAT), 0x10001u);  // running, from the crystal
    EXPECT_FALSE(board.chip.busy());
    EXPECT_FALSE(board.irq.level[0]);  // not enabled
    // A start while it runs reports it again at once.
    set(EVENTS_HFCLKSTARTED, 0);
    set(TASKS_HFCLKSTART, 1);
    EXPECT_EQ(reg(EVENTS_HFCLKSTARTED), 1u);
}

TEST_F(ClockPowerTest, HfclkStopAbandonsTheStart) {
    set(TASKS_HFCLKSTART, 1);
    board.run_for(100);
    set(TASKS_HFCLKSTOP, 1);
    EXPECT_FALSE(board.chip.busy());
    board.run_for(CP::kHfxoStartupCycles);
    EXPECT_EQ(reg(EVENTS_HFCLKSTARTED), 0u);
    EXPECT_EQ(reg(HFCLKRUN), 0u);
    // Writing 0 to a task does nothing.
    set(TASKS_HFCLKSTART, 0);
    EXPECT_FALSE(board.chip.busy());
}

TEST_F(ClockPowerTest, InterruptLineFollowsEnabledEvents) {
    set(TASKS_HFCLKSTART, 1);
    board.write(kBase + INTENSET, 1u << INTEN_HFCLKSTARTED | 0x80000000);  // bit 31 not implemented
    EXPECT_EQ(reg(INTENSET), 1u);
    EXPECT_EQ(reg(INTENCLR), 1u);
    board.run_for(CP::kHfxoStartupCycles);
    EXPECT_TRUE(board.irq.level[0]);
    set(EVENTS_HFCLKSTARTED, 0);
    reg(EVENTS_HFCLKSTARTED);  // the read-back lands the clear
    EXPECT_FALSE(board.irq.level[0]);
    set(EVENTS_HFCLKSTARTED, 1);  // software may set an event
    EXPECT_TRUE(board.irq.level[0]);
    board.write(kBase + INTENCLR, 1);
    EXPECT_EQ(reg(INTENSET), 0u);
    EXPECT_FALSE(board.irq.level[0]);
}

TEST_F(ClockPowerTest, LfclkStartsFromTheSourceSelectedAtStart) {
    set(LFCLKSRC, 1);  // crystal
    set(TASKS_LFCLKSTART, 1);
    set(LFCLKSRC, 0);  // too late to matter
    EXPECT_EQ(reg(LFCLKSRCCOPY), 1u);
    board.run_for(CP::kLfxoStartupCycles - 1);
    EXPECT_EQ(reg(LFCLKSTAT), 0u);
    board.run_for(1);
    EXPECT_EQ(reg(EVENTS_LFCLKSTARTED), 1u);
    EXPECT_EQ(reg(LFCLKSTAT), 0x10001u);
    set(TASKS_LFCLKSTOP, 1);
    EXPECT_EQ(reg(LFCLKSTAT), 0u);
    EXPECT_EQ(reg(LFCLKRUN), 0u);
}

TEST_F(ClockPowerTest, CalibrationAndItsTimer) {
    set(TASKS_CAL, 1);
    board.run_for(CP::kCalibrationCycles);
    EXPECT_EQ(reg(EVENTS_DONE), 1u);
    set(CTIV, 2);  // 0.5 s
    set(TASKS_CTSTART, 1);
    board.run_for(2 * CP::kCtivUnitCycles - 1);
    EXPECT_EQ(reg(EVENTS_CTTO), 0u);
    board.run_for(1);
    EXPECT_EQ(reg(EVENTS_CTTO), 1u);
    set(EVENTS_CTTO, 0);
    set(TASKS_CTSTART, 1);
    set(TASKS_CTSTOP, 1);
    board.run_for(2 * CP::kCtivUnitCycles);
    EXPECT_EQ(reg(EVENTS_CTTO), 0u);
}

TEST_F(ClockPowerTest, SystemOffOnlyOnOne) {
    int calls = 0;
    board.chip.clock_power().on_system_off = [&] { ++calls; };
    set(SYSTEMOFF, 0);
    EXPECT_EQ(calls, 0);
    set(SYSTEMOFF, 1);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(board.chip.clock_power().system_off());
    EXPECT_EQ(reg(SYSTEMOFF), 0u);  // write-only
}

TEST_F(ClockPowerTest, UndocumentedRegisterRecordsWrites) {
    board.run_to(42);
    set(REG_5A0, 3);
    EXPECT_EQ(reg(REG_5A0), 3u);
    for (unsigned i = 0; i < CP::kRecordedWrites + 4; ++i) set(REG_5A0, i);
    const ClockPower& cp = board.chip.clock_power();
    ASSERT_EQ(cp.undocumented_writes().size(), CP::kRecordedWrites);
    EXPECT_EQ(cp.undocumented_writes()[0].value, 3u);
    EXPECT_EQ(cp.undocumented_writes()[0].cycle, 42u);
    EXPECT_EQ(cp.undocumented_write_count(), CP::kRecordedWrites + 5);
}

TEST_F(ClockPowerTest, RetainedAndStatusRegisters) {
    set(GPREGRET, 0x1A5);
    EXPECT_EQ(reg(GPREGRET), 0xA5u);  // 8 bits
    set(DCDCEN, 1);
    EXPECT_EQ(reg(DCDCEN), 1u);
    set(HFCLKSTAT, 0x10001);  // read-only
    EXPECT_EQ(reg(HFCLKSTAT), 0u);
    EXPECT_TRUE(board.warnings.empty());
}

}  // namespace
}  // namespace sim::test
