// PPI: a channel carries an event to its task and fork one 16 MHz edge
// later; CHEN, CHENSET/CHENCLR and the groups' tasks; the fixed channels;
// the RTC's EVTEN gate. Offsets are the register map's numbers.
#include "nrf52_test_board.h"

#include <gtest/gtest.h>

namespace sim::test {
namespace {

constexpr uint32_t kPpi = 0x4001F000, kChen = 0x500, kChenSet = 0x504, kChenClr = 0x508, kCh0Eep = 0x510,
                   kCh0Tep = 0x514, kChg0 = 0x800, kFork0Tep = 0x910;
constexpr uint32_t kTimer0 = 0x40008000, kTimer1 = 0x40009000, kTimerStart = 0x000, kTimerCapture0 = 0x040,
                   kTimerCompare0 = 0x140, kTimerShorts = 0x200, kTimerPrescaler = 0x510, kTimerCc0 = 0x540;
constexpr uint32_t kGpiote = 0x40006000, kGpioteOut0 = 0x000, kGpioteConfig0 = 0x510;
constexpr uint32_t kRtc0 = 0x4000B000, kRtcStart = 0x000, kRtcCompare0 = 0x140, kRtcEvtenSet = 0x344, kRtcCc0 = 0x540;
constexpr uint32_t kClockTasksLfclkStart = 0x40000008;

struct PpiTest : ::testing::Test {
    TestBoard board;

    unsigned pin17() { return (board.chip.gpio().levels() >> 17) & 1; }
    uint32_t ppi(uint32_t offset) { return board.read(kPpi + offset); }
    void set_ppi(uint32_t offset, uint32_t value) { board.write(kPpi + offset, value); }
    void connect(unsigned channel, uint32_t eep, uint32_t tep) {
        set_ppi(kCh0Eep + 8 * channel, eep);
        set_ppi(kCh0Tep + 8 * channel, tep);
    }
    // TIMER1 in timer mode at 16 MHz (a step every 4 core cycles), so that
    // its count shows when a task started it.
    uint32_t timer1_count() {
        board.write(kTimer1 + kTimerCapture0, 1);
        return board.read(kTimer1 + kTimerCc0);
    }
    // TIMER0 at 16 MHz reaching CC[0] = `steps` after START, cleared by its short.
    void start_timer0(uint32_t steps) {
        board.write(kTimer0 + kTimerPrescaler, 0);
        board.write(kTimer0 + kTimerCc0, steps);
        board.write(kTimer0 + kTimerShorts, 1);  // COMPARE0_CLEAR
        board.write(kTimer0 + kTimerStart, 1);
    }
};

TEST_F(PpiTest, RegistersResetToZeroAndChenSetClearChangeChen) {
    EXPECT_EQ(ppi(kChen), 0u);
    EXPECT_EQ(ppi(kCh0Eep + 8 * 19), 0u);
    EXPECT_EQ(ppi(kFork0Tep + 4 * 31), 0u);
    set_ppi(kChenSet, 0x5);
    set_ppi(kChenSet, 0x80000000);
    EXPECT_EQ(ppi(kChen), 0x80000005u);
    set_ppi(kChenClr, 0x4);
    EXPECT_EQ(ppi(kChenSet), 0x80000001u) << "CHENSET and CHENCLR read CHEN";
    EXPECT_EQ(ppi(kChenClr), 0x80000001u);
    set_ppi(kChen, 0);
    EXPECT_EQ(ppi(kChen), 0u);
}

TEST_F(PpiTest, AnEventRunsItsTaskAndForkAtTheNextSixteenMegahertzEdge) {
    // TIMER0 COMPARE[0] starts TIMER1 (channel 3) and toggles a GPIOTE pin (fork).
    board.write(kGpiote + kGpioteConfig0, 3 | (17u << 8) | (3u << 16));  // task, P0.17, toggle, low
    board.write(kTimer1 + kTimerPrescaler, 0);
    connect(3, kTimer0 + kTimerCompare0, kTimer1 + kTimerStart);
    set_ppi(kFork0Tep + 4 * 3, kGpiote + kGpioteOut0);
    set_ppi(kChenSet, 1u << 3);
    ASSERT_EQ(board.events.now(), 0u);
    start_timer0(10);  // compare at cycle 40, on a 16 MHz edge
    board.run_to(43);
    EXPECT_EQ(timer1_count(), 0u);
    EXPECT_EQ(pin17(), 0u) << "not yet at cycle 43";
    board.run_to(44);
    EXPECT_EQ(pin17(), 1u) << "toggled one 16 MHz period after the compare";
    board.run_to(44 + 4 * 7);
    EXPECT_EQ(timer1_count(), 7u) << "TIMER1 started at cycle 44";
    board.run_to(84);
    EXPECT_EQ(pin17(), 0u) << "every compare toggles again";
    EXPECT_EQ(board.read(kTimer0 + kTimerCompare0), 1u) << "the event register is set as always";
}

TEST_F(PpiTest, DisabledChannelsAndOtherEventsRunNothing) {
    board.write(kTimer1 + kTimerPrescaler, 0);
    connect(0, kTimer0 + kTimerCompare0 + 4, kTimer1 + kTimerStart);  // COMPARE[1], which never fires
    connect(1, kTimer0 + kTimerCompare0, kTimer1 + kTimerStart);      // not enabled
    set_ppi(kChenSet, 1u << 0);
    start_timer0(10);
    board.run_to(1000);
    EXPECT_EQ(timer1_count(), 0u);
}

TEST_F(PpiTest, GroupTasksEnableAndDisableTheirChannels) {
    set_ppi(kChg0 + 4 * 2, 0x0000000Cu);  // group 2: channels 2 and 3
    set_ppi(kChenSet, 0x1);
    set_ppi(0x010, 1);  // TASKS_CHG[2].EN
    EXPECT_EQ(ppi(kChen), 0xDu);
    set_ppi(0x014, 1);  // TASKS_CHG[2].DIS
    EXPECT_EQ(ppi(kChen), 0x1u);
    // A channel whose task disables its own group runs once.
    board.write(kTimer1 + kTimerPrescaler, 0);
    set_ppi(kChg0, 1u << 4);
    connect(4, kTimer0 + kTimerCompare0, kPpi + 0x004);  // TASKS_CHG[0].DIS
    set_ppi(kFork0Tep + 4 * 4, kTimer1 + 0x008);         // TIMER1 COUNT
    set_ppi(kChenSet, 1u << 4);
    board.write(kTimer1 + 0x504, 1);  // counter mode
    board.write(kTimer1 + kTimerStart, 1);
    start_timer0(10);
    board.run_to(1000);
    EXPECT_EQ(ppi(kChen), 0x1u);
    EXPECT_EQ(timer1_count(), 1u) << "one compare counted, the channel then off";
}

TEST_F(PpiTest, FixedChannelThirtyOneStartsTimer0OnRtc0Compare0) {
    board.write(kClockTasksLfclkStart, 1);
    board.run_for(64'000'000 / 10);  // the LF clock runs
    board.write(kRtc0 + kRtcCc0, 3);
    board.write(kRtc0 + kRtcStart, 1);
    board.write(kTimer0 + kTimerPrescaler, 0);
    set_ppi(kChenSet, 1u << 31);
    board.run_for(64'000'000 / 100);  // 10 ms: CC 3 is about 92 us on
    board.write(kTimer0 + kTimerCapture0, 1);
    EXPECT_EQ(board.read(kTimer0 + kTimerCc0), 0u) << "RTC events reach the PPI only through EVTEN";
    board.write(kRtc0 + 0x008, 1);  // CLEAR
    board.write(kRtc0 + kRtcEvtenSet, 1u << 16);
    board.run_for(64'000'000 / 100);
    board.write(kTimer0 + kTimerCapture0, 1);
    EXPECT_GT(board.read(kTimer0 + kTimerCc0), 0u) << "COMPARE[0] started TIMER0";
    EXPECT_TRUE(board.warnings.empty());
}

TEST_F(PpiTest, TaskAtAnAddressNothingDecodesIsDropped) {
    connect(0, kTimer0 + kTimerCompare0, 0x60000000);
    set_ppi(kChenSet, 1);
    start_timer0(10);
    board.run_to(1000);
    EXPECT_EQ(ppi(kChen), 1u);
}

}  // namespace
}  // namespace sim::test
