// WFI, WFE and SEV with the event register, SCR.SEVONPEND and SLEEPONEXIT:
// when the core sleeps and what wakes it.
#include "cpu_fixture.h"

namespace sim::test {
namespace {

class SleepTest : public CoreTest {
protected:
    SleepTest() {
        code(0x800, {kWfi, kNop, kNop});
        code(0x810, {kSev, kWfe, kWfe, kNop});
    }
    void start(uint32_t at) { cpu.bx_write_pc(at | 1); }
    // What the machine does while the core sleeps: jump to the next event.
    void sleep_until(uint64_t cycle) {
        events.advance_to(cycle);
        events.run_due();
    }
};

TEST_F(SleepTest, WfiSleepsUntilAnInterruptThatPreempts) {
    set_scs(0x100, 1u << 2);
    start(0x800);
    ASSERT_EQ(cpu.step(), Halt::None);
    EXPECT_TRUE(cpu.sleeping());
    events.schedule_at(500, [&] { cpu.scs().set_irq_line(3, true); });  // IRQ3 is disabled
    events.schedule_at(900, [&] { cpu.scs().set_irq_line(2, true); });
    sleep_until(500);
    EXPECT_TRUE(cpu.sleeping());
    sleep_until(900);
    EXPECT_FALSE(cpu.sleeping());
    EXPECT_EQ(cpu.cycles(), 900u);  // time asleep is part of the count
    run_to_handler(exc::kIrq0 + 2);
    EXPECT_EQ(peek(cpu.r[13] + 24), 0x802u);
}

TEST_F(SleepTest, WfiWakesWithPrimaskSetButTheInterruptWaits) {
    cpu.cps(true, true, false);
    set_scs(0x100, 1u << 2);
    start(0x800);
    ASSERT_EQ(cpu.step(), Halt::None);
    ASSERT_TRUE(cpu.sleeping());
    cpu.scs().set_irq_line(2, true);
    EXPECT_FALSE(cpu.sleeping());
    ASSERT_EQ(cpu.step(), Halt::None);
    EXPECT_FALSE(cpu.handler_mode());
    EXPECT_EQ(cpu.r[15], 0x804u);
    // Already pending: WFI does not sleep at all.
    start(0x800);
    ASSERT_EQ(cpu.step(), Halt::None);
    EXPECT_FALSE(cpu.sleeping());
}

TEST_F(SleepTest, WfeConsumesAnEventSetBySev) {
    start(0x810);
    ASSERT_EQ(run(2), Halt::None);  // SEV, WFE
    EXPECT_FALSE(cpu.sleeping());
    ASSERT_EQ(cpu.step(), Halt::None);  // WFE
    EXPECT_TRUE(cpu.sleeping());
}

TEST_F(SleepTest, WithSevonpendANewPendingInterruptWakesWfeEvenWhenDisabled) {
    start(0x812);
    ASSERT_EQ(cpu.step(), Halt::None);
    ASSERT_TRUE(cpu.sleeping());
    set_scs(0x200, 1u << 5);  // disabled interrupt: no wake-up without SEVONPEND
    EXPECT_TRUE(cpu.sleeping());
    set_scs(0xD10, Scb::kSevOnPend);
    set_scs(0x200, 1u << 6);
    EXPECT_FALSE(cpu.sleeping());
    ASSERT_EQ(cpu.step(), Halt::None);
    EXPECT_EQ(cpu.r[15], 0x816u);  // the wake-up consumed the event: the next WFE sleeps
    EXPECT_TRUE(cpu.sleeping());
}

TEST_F(SleepTest, SleepOnExitSleepsInsteadOfReturningToThreadMode) {
    set_scs(0xD10, Scb::kSleepOnExit);
    pend_irq(0, 0x80);
    run_to_handler(exc::kIrq0);
    ASSERT_EQ(cpu.step(), Halt::None);
    EXPECT_TRUE(cpu.sleeping());
    EXPECT_FALSE(cpu.handler_mode());
    pend_irq(1, 0x80);
    EXPECT_FALSE(cpu.sleeping());
    run_to_handler(exc::kIrq0 + 1);
}

}  // namespace
}  // namespace sim::test
