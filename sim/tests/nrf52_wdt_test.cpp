// WDT: the timeout from CRV in 32.768 kHz cycles, reloads through the
// enabled RR registers, configuration locked while running, the pause in
// sleep, and the reset two cycles after TIMEOUT with RESETREAS.DOG kept
// across it. Offsets are the register map's numbers.
#include "nrf52_test_board.h"

#include <gtest/gtest.h>

namespace sim::test {
namespace {

// Checks the watchdog's timeout, reload, locking and sleep pause by writing its registers and
// moving time on to the cycle before an expected change and then onto it. Expected times come from
// `ticks`, which turns watchdog ticks into core cycles. Once started, the watchdog refuses new
// settings, so a test that needs a second setup resets the devices first and writes the
// configuration before START.
constexpr uint32_t kWdt = 0x40010000;
constexpr uint32_t kStart = 0x000, kTimeout = 0x100, kIntenSet = 0x304, kRunStatus = 0x400, kReqStatus = 0x404,
                   kCrv = 0x504, kRren = 0x508, kConfig = 0x50C, kRr0 = 0x600;
constexpr uint32_t kResetReas = 0x40000400;
constexpr uint32_t kReload = 0x6E524635;
constexpr unsigned kWdtIrq = 16;
// 64 MHz / 32768: 1953.125 core cycles per tick.
constexpr uint64_t ticks(uint64_t n) { return (n * 15625 + 7) / 8; }

struct WdtTest : ::testing::Test {
    TestBoard board;
    unsigned resets = 0;

    WdtTest() {
        // The handler only counts. A test that wants the reset to take effect calls
        // bus.reset_devices itself, so registers can be read in between.
        board.chip.on_system_reset = [this] { ++resets; };
    }
    uint32_t reg(uint32_t offset) { return board.read(kWdt + offset); }
    void set(uint32_t offset, uint32_t value) { board.write(kWdt + offset, value); }
};

TEST_F(WdtTest, ResetValues) {
    const struct {
        uint32_t offset, value;
    } cases[] = {{kRunStatus, 0}, {kReqStatus, 1}, {kCrv, 0xFFFFFFFF}, {kRren, 1}, {kConfig, 1}, {kRr0, 0}};
    for (const auto& c : cases) EXPECT_EQ(reg(c.offset), c.value) << std::hex << c.offset;
}

TEST_F(WdtTest, TimesOutAfterCrvPlusOneTicksThenResetsTwoTicksLater) {
    set(kCrv, 99);
    set(kIntenSet, 1);
    set(kStart, 1);
    EXPECT_EQ(reg(kRunStatus), 1u);
    // CRV 99 gives 100 ticks. 100 * 1953.125 is 195312.5, which `ticks` rounds up to 195313, the
    // first whole cycle by which the time has passed.
    board.run_for(ticks(100) - 1);
    EXPECT_EQ(reg(kTimeout), 0u);
    board.run_for(1);
    EXPECT_EQ(reg(kTimeout), 1u);
    EXPECT_TRUE(board.irq.level[kWdtIrq]);
    EXPECT_EQ(resets, 0u);
    // Counted from cycle 0, where the watchdog was started: ticks(2) is itself rounded up, to
    // 3907, and adding it to 195313 would land one cycle past ticks(102).
    board.run_to(ticks(102) - 1);
    EXPECT_EQ(resets, 0u);
    board.run_to(ticks(102));
    EXPECT_EQ(resets, 1u);
    EXPECT_EQ(board.read(kResetReas) & 2, 2u) << "RESETREAS.DOG";
    board.bus.reset_devices();
    EXPECT_EQ(board.read(kResetReas) & 2, 2u) << "kept across the reset";
    EXPECT_EQ(reg(kRunStatus), 0u) << "the reset stops the watchdog";
    board.write(kResetReas, 2);
    EXPECT_EQ(board.read(kResetReas), 0u) << "write 1 to clear";
}

TEST_F(WdtTest, EveryEnabledReloadRegisterMustBeWrittenToReload) {
    set(kCrv, 99);
    set(kRren, 0x81);  // RR[0] and RR[7]
    EXPECT_EQ(reg(kReqStatus), 0x81u);
    set(kStart, 1);
    // 20 ticks are left. Only the right value in an enabled register answers a request, so of 0x81
    // the RR[0] bit goes and 0x80 stays up to the timeout.
    board.run_for(ticks(80));
    set(kRr0, kReload);
    EXPECT_EQ(reg(kReqStatus), 0x80u);
    set(kRr0 + 4 * 3, kReload);      // not enabled
    set(kRr0 + 4 * 7, kReload - 1);  // wrong value
    EXPECT_EQ(reg(kReqStatus), 0x80u);
    board.run_for(ticks(20));
    EXPECT_EQ(reg(kTimeout), 1u) << "RR[7] never reloaded";

    board.bus.reset_devices();
    set(kCrv, 99);
    set(kRren, 0x81);
    set(kStart, 1);
    board.run_for(ticks(80));
    set(kRr0, kReload);
    set(kRr0 + 4 * 7, kReload);
    EXPECT_EQ(reg(kReqStatus), 0x81u) << "a reload asks for every register again";
    // This ends 179 ticks after START, well past the 100 that would have applied without the
    // reload.
    board.run_for(ticks(99));
    EXPECT_EQ(reg(kTimeout), 0u) << "the count started again at the reload";
    board.run_for(ticks(1));
    EXPECT_EQ(reg(kTimeout), 1u);
}

TEST_F(WdtTest, ConfigurationIsLockedWhileRunningAndStartIsOnce) {
    set(kCrv, 99);
    set(kStart, 1);
    set(kCrv, 5);
    set(kRren, 0xFF);
    set(kConfig, 8);
    EXPECT_EQ(reg(kCrv), 99u);
    EXPECT_EQ(reg(kRren), 1u);
    EXPECT_EQ(reg(kConfig), 1u);
    board.run_for(ticks(50));
    set(kStart, 1);
    board.run_for(ticks(50));
    // A reload at tick 50 would have put the timeout off to tick 150.
    EXPECT_EQ(reg(kTimeout), 1u) << "a second START does not reload";
    ASSERT_EQ(board.warnings.size(), 1u);
}

TEST_F(WdtTest, ConfigSleepZeroPausesTheCountWhileTheCpuSleeps) {
    const struct {
        uint32_t config;
        uint64_t timeout;  // ticks from START, with 1000 of them asleep
    } cases[] = {{1, 100}, {0, 1100}};
    for (const auto& c : cases) {
        board.bus.reset_devices();
        set(kConfig, c.config);
        set(kCrv, 99);
        set(kStart, 1);
        const uint64_t start = board.events.now();
        board.run_for(ticks(50));
        board.chip.cpu_sleep_changed(true);
        board.run_for(ticks(1000));
        board.chip.cpu_sleep_changed(false);
        // With CONFIG 1 the count ran on through the sleep and timed out at tick 100, so the event
        // is already set here. With CONFIG 0 it stood still while asleep: 50 + 1000 + 50 = 1100.
        board.run_to(start + ticks(c.timeout) - 1);
        EXPECT_EQ(reg(kTimeout), c.timeout == 100 ? 1u : 0u) << c.config;
        board.run_to(start + ticks(c.timeout));
        EXPECT_EQ(reg(kTimeout), 1u) << c.config;
    }
    EXPECT_TRUE(board.warnings.empty());
}

}  // namespace
}  // namespace sim::test
