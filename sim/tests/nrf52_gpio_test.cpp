// GPIO P0 and the DK's LEDs and buttons.
#include "machine/nrf52dk_leds_buttons.h"
#include "nrf52_test_board.h"

#include <gtest/gtest.h>

namespace sim::test {
namespace {

// Register offsets as the datasheet numbers them, not the
// model's own constants, so that a wrong offset in the model shows here.
constexpr uint32_t OUT = 0x504, OUTSET = 0x508, OUTCLR = 0x50C, IN = 0x510, DIR = 0x514, DIRSET = 0x518, DIRCLR = 0x51C,
                   PIN_CNF0 = 0x700;

constexpr uint32_t kP0 = 0x50000000;

struct GpioTest : ::testing::Test {
    TestBoard board;
    Nrf52dkLedsButtons dk{board.chip.gpio()};
    std::vector<uint8_t> led_changes;
    GpioTest() {
        dk.on_leds = [this](uint8_t lit) { led_changes.push_back(lit); };
    }
    uint32_t reg(uint32_t offset) { return board.read(kP0 + offset); }
    void set(uint32_t offset, uint32_t value) { board.write(kP0 + offset, value); }
    uint32_t pin_cnf(unsigned pin) { return reg(PIN_CNF0 + 4 * pin); }
};

TEST_F(GpioTest, SetAndClearAliases) {
    const struct {
        uint32_t offset, value, out, dir;
    } steps[] = {
        {OUT, 0x0000F00F, 0x0000F00F, 0},
        {OUTSET, 0x00000030, 0x0000F03F, 0},
        {OUTCLR, 0x0000000F, 0x0000F030, 0},
        {DIRSET, 0x00000041, 0x0000F030, 0x00000041},
        {DIRCLR, 0x00000001, 0x0000F030, 0x00000040},
        {DIR, 0x80000000, 0x0000F030, 0x80000000},
        {IN, 0xFFFFFFFF, 0x0000F030, 0x80000000},  // read-only
    };
    for (const auto& s : steps) {
        set(s.offset, s.value);
        EXPECT_EQ(reg(OUT), s.out) << std::hex << s.offset;
        EXPECT_EQ(reg(OUTSET), s.out);
        EXPECT_EQ(reg(OUTCLR), s.out);
        EXPECT_EQ(reg(DIR), s.dir) << std::hex << s.offset;
        EXPECT_EQ(reg(DIRSET), s.dir);
        EXPECT_EQ(reg(DIRCLR), s.dir);
    }
}

TEST_F(GpioTest, DirectionIsMirroredInPinCnf) {
    set(DIRSET, 1u << 6);
    EXPECT_EQ(pin_cnf(6), 3u);  // DIR output, input still disconnected
    set(DIRCLR, 1u << 6);
    EXPECT_EQ(pin_cnf(6), 2u);
    set(PIN_CNF0 + 4 * 9, 1);  // output with input connected
    EXPECT_EQ(reg(DIR), 1u << 9);
    set(PIN_CNF0 + 4 * 9, 0);
    EXPECT_EQ(reg(DIR), 0u);
}

TEST_F(GpioTest, InShowsOnlyConnectedInputs) {
    constexpr uint32_t kPullUpInput = 3u << 2;  // input connected, pull-up
    constexpr uint32_t kConnectedOutput = 1;    // output, input connected
    set(PIN_CNF0 + 4 * 13, kPullUpInput);       // BUTTON1
    set(PIN_CNF0 + 4 * 14, 2 | 3u << 2);        // pull-up but disconnected
    set(PIN_CNF0 + 4 * 3, kConnectedOutput);
    set(PIN_CNF0 + 4 * 4, 1u << 2);  // pull-down
    set(OUTSET, 1u << 3 | 1u << 5);  // pin 5 is an input: OUT does not show
    EXPECT_EQ(reg(IN), 1u << 13 | 1u << 3);
    dk.set_button(0, true);
    dk.set_button(1, true);
    EXPECT_EQ(reg(IN), 1u << 3);
    dk.set_button(0, false);
    EXPECT_EQ(reg(IN), 1u << 13 | 1u << 3);
}

TEST_F(GpioTest, LedsAreLitByALowOutput) {
    // board_init: direction first, then the level.
    set(DIRSET, 0x1E0000);
    set(OUTSET, 0x1E0000);
    EXPECT_EQ(led_changes, (std::vector<uint8_t>{0xF, 0x0}));
    EXPECT_EQ(dk.lit_leds(), 0);
    set(OUTCLR, 1u << 18);  // LED1_ON
    EXPECT_EQ(dk.lit_leds(), 0x2);
    std::string dump;
    dk.dump(dump);
    EXPECT_EQ(dump, "LEDs: 1=dark 2=lit 3=dark 4=dark\n");
    set(OUT, reg(OUT) ^ (1u << 18));  // LED1_TOGGLE
    set(OUTSET, 1u << 6);             // another pin: no change reported
    EXPECT_EQ(led_changes, (std::vector<uint8_t>{0xF, 0x0, 0x2, 0x0}));
    set(OUTCLR, 1u << 17);
    set(DIRCLR, 1u << 17);  // an undriven LED is dark
    EXPECT_EQ(dk.lit_leds(), 0);
}

}  // namespace
}  // namespace sim::test
