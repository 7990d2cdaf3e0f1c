// SysTick and the DWT cycle counter, both derived from the core's cycle
// count: reload period, COUNTFLAG, the interrupt at each wrap, and the
// CYCCNT gate (DEMCR.TRCENA and DWT_CTRL.CYCCNTENA).
#include "cpu_fixture.h"
#include "cpu/dwt.h"

namespace sim::test {
namespace {

// Moves time in chosen jumps and checks what the counters read afterwards. The advance helper
// brings the core clock and then the event queue to the same cycle, so a register read and a
// queued interrupt agree on the time. The SysTick tests set the reload value before enabling, and
// their expected counts include the one cycle that loads it from zero. One CYCCNT test switches
// the two gates separately, the other compares the count with the cycles of executed instructions.
constexpr uint32_t kCsr = 0x010, kRvr = 0x014, kCvr = 0x018;
constexpr uint32_t kEnable = 1, kTickInt = 2, kClkSource = 4, kCountFlag = 1u << 16;

class TimerTest : public CoreTest {
protected:
    // The machine's part: time passes, due events run.
    void advance(uint32_t cycles) {
        // The core clock moves first because the queue is brought up to cpu.cycles(); running
        // events before that would leave those now due waiting.
        cpu.add_cycles(cycles);
        events.advance_to(cpu.cycles());
        events.run_due();
    }
    uint32_t cyccnt() {
        uint32_t value = 0;
        EXPECT_TRUE(bus.read(Dwt::kBase + Dwt::kCyccnt, 4, value));
        return value;
    }
};

TEST_F(TimerTest, SysTickReloadsEveryLoadPlusOneCycles) {
    set_scs(kRvr, 99);
    set_scs(kCvr, 12345);  // any write clears the count
    set_scs(kCsr, kEnable);
    EXPECT_EQ(scs(kCvr), 0u);
    advance(1);
    EXPECT_EQ(scs(kCvr), 99u);
    advance(50);
    EXPECT_EQ(scs(kCvr), 49u);
    EXPECT_EQ(scs(kCsr), kEnable | kClkSource);  // no wrap yet
    advance(49);
    EXPECT_EQ(scs(kCvr), 0u);
    EXPECT_EQ(scs(kCsr), kEnable | kClkSource | kCountFlag);
    EXPECT_EQ(scs(kCsr), kEnable | kClkSource);  // reading cleared it
    advance(1);
    EXPECT_EQ(scs(kCvr), 99u);
    // Two full periods of 100 and 50 cycles more, 99 to 49; the two wraps passed in one jump leave
    // a single COUNTFLAG.
    advance(250);
    EXPECT_EQ(scs(kCvr), 49u);
    EXPECT_EQ(scs(kCsr) & kCountFlag, kCountFlag);
    EXPECT_TRUE(events.empty());  // without TICKINT nothing is queued
    EXPECT_FALSE(nvic().pending(exc::kSysTick));
}

TEST_F(TimerTest, SysTickPendsItsExceptionAtEachWrapWithTickint) {
    set_scs(kRvr, 999);
    set_scs(kCsr, kEnable | kTickInt);
    advance(999);
    EXPECT_FALSE(nvic().pending(exc::kSysTick));
    advance(1);  // 1 to reload from 0, then 999 down to 0
    EXPECT_TRUE(nvic().pending(exc::kSysTick));
    set_scs(0xD04, 1u << 25);  // PENDSTCLR
    advance(999);
    EXPECT_FALSE(nvic().pending(exc::kSysTick));
    advance(1);
    EXPECT_TRUE(nvic().pending(exc::kSysTick));
    // Dropping TICKINT while the counter keeps running must also remove the queued wrap event.
    set_scs(kCsr, kEnable);
    EXPECT_TRUE(events.empty());
}

TEST_F(TimerTest, SysTickLoadChangesTakeEffectAtTheNextReloadAndDisableFreezes) {
    set_scs(kRvr, 99);
    set_scs(kCsr, kEnable);
    // One cycle loads 99 and 40 count down to 59; the new reload value must not disturb that
    // count.
    advance(41);
    EXPECT_EQ(scs(kCvr), 59u);
    set_scs(kRvr, 9);
    advance(59);
    EXPECT_EQ(scs(kCvr), 0u);
    advance(1);
    EXPECT_EQ(scs(kCvr), 9u);
    advance(3);
    set_scs(kCsr, 0);
    advance(100);
    EXPECT_EQ(scs(kCvr), 6u);
}

TEST_F(TimerTest, SysTickInterruptIsTakenByTheCore) {
    set_scs(kRvr, 49);
    set_scs(kCsr, kEnable | kTickInt);
    advance(51);
    run_to_handler(exc::kSysTick);
}

TEST_F(TimerTest, CyccntCountsOnlyWhileTraceAndTheCounterAreEnabled) {
    ASSERT_TRUE(bus.write(Dwt::kBase + Dwt::kCtrl, 4, Dwt::kCycCntEna));
    advance(100);
    EXPECT_EQ(cyccnt(), 0u);
    set_scs(0xDFC, Scb::kTrcEna);
    advance(100);
    EXPECT_EQ(cyccnt(), 100u);
    ASSERT_TRUE(bus.write(Dwt::kBase + Dwt::kCtrl, 4, 0));
    advance(50);
    EXPECT_EQ(cyccnt(), 100u);
    // Written while stopped: 0xFFFFFFF0 plus 0x20 cycles passes 32 bits and gives 0x10.
    ASSERT_TRUE(bus.write(Dwt::kBase + Dwt::kCyccnt, 4, 0xFFFFFFF0));
    ASSERT_TRUE(bus.write(Dwt::kBase + Dwt::kCtrl, 4, Dwt::kCycCntEna));
    advance(0x20);
    EXPECT_EQ(cyccnt(), 0x10u);
    set_scs(0xDFC, 0);
    advance(10);
    EXPECT_EQ(cyccnt(), 0x10u);
}

TEST_F(TimerTest, CyccntFollowsExecutedCycles) {
    set_scs(0xDFC, Scb::kTrcEna);
    ASSERT_TRUE(bus.write(Dwt::kBase + Dwt::kCtrl, 4, Dwt::kCycCntEna));
    const uint64_t start = cpu.cycles();
    ASSERT_EQ(run(3), Halt::None);
    EXPECT_EQ(cyccnt(), cpu.cycles() - start);
    // Guards the comparison above against passing with both sides zero.
    EXPECT_GT(cyccnt(), 0u);
}

}  // namespace
}  // namespace sim::test
