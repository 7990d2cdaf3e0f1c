// GPIOTE channels in event and task mode, and PORT from the GPIO port's
// DETECT signal (SENSE and LATCH). Offsets are the datasheet's numbers.
#include "machine/nrf52dk_leds_buttons.h"
#include "nrf52_test_board.h"

#include <gtest/gtest.h>

namespace sim::test {
namespace {

constexpr uint32_t kGpiote = 0x40006000, kP0 = 0x50000000;
constexpr unsigned kGpioteIrq = 6;
constexpr uint32_t kInputPullUp = 3u << 2, kInputPullDown = 1u << 2;
constexpr uint32_t kSenseLow = 3u << 16, kSenseHigh = 2u << 16;

uint32_t config(uint32_t mode, unsigned pin, uint32_t polarity, bool outinit = false) {
    return mode | pin << 8 | polarity << 16 | uint32_t(outinit) << 20;
}

struct GpioteTest : ::testing::Test {
    TestBoard board;
    Nrf52dkLedsButtons dk{board.chip.gpio()};
    uint32_t reg(uint32_t addr) { return board.read(addr); }
    void set(uint32_t addr, uint32_t value) { board.write(addr, value); }
    void pin_cnf(unsigned pin, uint32_t value) { set(kP0 + 0x700 + 4 * pin, value); }
    void drive(unsigned pin, std::optional<bool> level) { board.chip.gpio().drive_external(pin, level); }
    uint32_t in_event(unsigned channel) { return reg(kGpiote + 0x100 + 4 * channel); }
    void clear_in(unsigned channel) { set(kGpiote + 0x100 + 4 * channel, 0); }
};

TEST_F(GpioteTest, EventModeSeesTheConfiguredEdges) {
    const struct {
        uint32_t polarity;
        bool on_rise, on_fall;
    } cases[] = {{1, true, false}, {2, false, true}, {3, true, true}, {0, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.polarity);
        drive(4, false);
        set(kGpiote + 0x510 + 4 * 2, config(1, 4, c.polarity));
        EXPECT_EQ(in_event(2), 0u);  // configuring is no edge
        drive(4, true);
        EXPECT_EQ(in_event(2), uint32_t(c.on_rise));
        clear_in(2);
        drive(4, true);  // the same level again: no edge
        EXPECT_EQ(in_event(2), 0u);
        drive(4, false);
        EXPECT_EQ(in_event(2), uint32_t(c.on_fall));
        clear_in(2);
    }
}

// ../shared/PLATFORM.md (GPIOTE): "A pin in event mode or task mode is owned
// by GPIOTE." In event mode the pin is an input whatever GPIO's DIR and OUT
// say: toggling OUT on it raises no IN event (a loopback on one pin sees
// nothing), an outside edge does, and leaving event mode gives the pin back.
TEST_F(GpioteTest, EventModeTakesThePinFromGpio) {
    drive(4, false);
    set(kP0 + 0x518, 1u << 4);  // DIRSET: GPIO would drive pin 4
    set(kGpiote + 0x510, config(1, 4, 3));
    set(kP0 + 0x508, 1u << 4);  // OUTSET
    set(kP0 + 0x50C, 1u << 4);  // OUTCLR
    EXPECT_EQ(in_event(0), 0u) << "the port's output does not reach a pin in event mode";
    EXPECT_EQ(board.chip.gpio().driven() & (1u << 4), 0u);
    drive(4, true);
    EXPECT_EQ(in_event(0), 1u) << "an outside edge does";
    clear_in(0);
    drive(4, std::nullopt);
    set(kGpiote + 0x510, 0);  // disabled: the port drives its OUT again
    set(kP0 + 0x508, 1u << 4);
    EXPECT_TRUE(board.chip.gpio().driven() & (1u << 4));
    EXPECT_TRUE(board.chip.gpio().levels() & (1u << 4));
}

TEST_F(GpioteTest, InterruptLineFollowsEnabledEvents) {
    pin_cnf(13, kInputPullUp);
    set(kGpiote + 0x510, config(1, 13, 2));
    drive(13, false);  // button pressed
    EXPECT_EQ(in_event(0), 1u);
    EXPECT_FALSE(board.irq.level[kGpioteIrq]);
    set(kGpiote + 0x304, 1u << 0);
    EXPECT_TRUE(board.irq.level[kGpioteIrq]);
    EXPECT_EQ(reg(kGpiote + 0x308), 1u);
    clear_in(0);
    EXPECT_EQ(in_event(0), 0u);  // the read-back lands the clear
    EXPECT_FALSE(board.irq.level[kGpioteIrq]);
    drive(13, std::nullopt);  // released: the pull-up brings it back high
    EXPECT_EQ(in_event(0), 0u);
}

TEST_F(GpioteTest, TaskModeDrivesThePin) {
    set(kGpiote + 0x510 + 4 * 1, config(3, 17, 3, true));  // LED1's pin, high at first
    EXPECT_EQ(board.chip.gpio().levels() >> 17 & 1, 1u);
    EXPECT_EQ(dk.lit_leds(), 0);
    const struct {
        uint32_t task;
        unsigned level;
    } steps[] = {{0x000 + 4, 0}, {0x000 + 4, 1}, {0x060 + 4, 0}, {0x060 + 4, 0}, {0x030 + 4, 1}, {0x000 + 4, 0}};
    for (const auto& s : steps) {
        set(kGpiote + s.task, 1);
        EXPECT_EQ(board.chip.gpio().levels() >> 17 & 1, s.level) << std::hex << s.task;
    }
    EXPECT_EQ(dk.lit_leds(), 1);      // driven low by GPIOTE
    set(kGpiote + 0x510 + 4 * 1, 0);  // released: the pin is an undriven input again
    EXPECT_EQ(dk.lit_leds(), 0);
    set(kGpiote + 0x030 + 4 * 1, 1);  // tasks of a disabled channel do nothing
    EXPECT_EQ(board.chip.gpio().levels() >> 17 & 1, 0u);
}

TEST_F(GpioteTest, PortEventOnRisingDetect) {
    pin_cnf(13, kInputPullUp | kSenseLow);
    pin_cnf(14, kInputPullUp | kSenseLow);
    set(kGpiote + 0x304, 1u << 31);
    drive(13, false);
    EXPECT_EQ(reg(kGpiote + 0x17C), 1u);
    EXPECT_TRUE(board.irq.level[kGpioteIrq]);
    set(kGpiote + 0x17C, 0);
    drive(14, false);  // DETECT is already high: no new edge
    EXPECT_EQ(reg(kGpiote + 0x17C), 0u);
    drive(13, std::nullopt);
    drive(14, std::nullopt);
    EXPECT_FALSE(board.chip.gpio().detect());
    pin_cnf(5, kInputPullDown | kSenseHigh);
    drive(5, true);
    EXPECT_EQ(reg(kGpiote + 0x17C), 1u);
}

TEST_F(GpioteTest, LatchModeKeepsDetectUntilCleared) {
    pin_cnf(13, kInputPullUp | kSenseLow);
    set(kP0 + 0x524, 1);  // DETECTMODE: from LATCH
    drive(13, false);
    drive(13, std::nullopt);  // a short press: latched though over
    EXPECT_EQ(reg(kP0 + 0x520), 1u << 13);
    EXPECT_TRUE(board.chip.gpio().detect());
    EXPECT_EQ(reg(kGpiote + 0x17C), 1u);
    set(kGpiote + 0x17C, 0);
    set(kP0 + 0x520, 1u << 13);
    EXPECT_EQ(reg(kP0 + 0x520), 0u);
    EXPECT_FALSE(board.chip.gpio().detect());
    drive(13, false);
    set(kGpiote + 0x17C, 0);
    set(kP0 + 0x520, 1u << 13);  // cleared while still pressed: latched again, with a new edge
    EXPECT_EQ(reg(kP0 + 0x520), 1u << 13);
    EXPECT_EQ(reg(kGpiote + 0x17C), 1u);
}

TEST_F(GpioteTest, ResetReleasesTaskPinsAndClearsEverything) {
    set(kGpiote + 0x510, config(3, 6, 3, false));
    set(kGpiote + 0x304, 0xFF);
    board.bus.reset_devices();
    EXPECT_EQ(reg(kGpiote + 0x510), 0u);
    EXPECT_EQ(reg(kGpiote + 0x304), 0u);
    EXPECT_EQ(board.chip.gpio().driven(), 0u);
}

}  // namespace
}  // namespace sim::test
