// SAADC: codes from the board's voltages for each gain, reference,
// resolution and mode; a scan into the RAM buffer with its events and
// timing; oversampling; the limits; calibration; and the refusals. Offsets
// are the register map's numbers.
#include "nrf52_test_board.h"

#include <gtest/gtest.h>

#include <vector>

namespace sim::test {
namespace {

constexpr uint32_t kSaadc = 0x40007000, kRam = 0x20000000;
constexpr uint32_t kStart = 0x000, kSample = 0x004, kStop = 0x008, kCalibrate = 0x00C, kStarted = 0x100, kEnd = 0x104,
                   kDone = 0x108, kResultDone = 0x10C, kCalibrateDone = 0x110, kStopped = 0x114, kLimitH0 = 0x118,
                   kLimitL0 = 0x11C, kIntenSet = 0x304, kStatus = 0x400, kEnable = 0x500, kPselP0 = 0x510,
                   kPselN0 = 0x514, kConfig0 = 0x518, kLimit0 = 0x51C, kResolution = 0x5F0, kOversample = 0x5F4,
                   kResultPtr = 0x62C, kResultMaxCnt = 0x630, kResultAmount = 0x634;
// PSEL values sit one above the analog_inputs index: 1 selects analog_inputs[0], 2 selects
// analog_inputs[1]. 0 leaves the input unconnected, which is how a channel is kept out of a scan.
constexpr uint32_t kAin0 = 1, kAin1 = 2, kVdd = 9;
// Fields to be ORed into one CONFIG word. kGain1_6 and kTacq3us are zero, so a CONFIG that names
// neither still means gain 1/6 and 3 us, with the 0.6 V reference, single-ended.
constexpr uint32_t kGain1_6 = 0 << 8, kGain1_2 = 4 << 8, kGain1 = 5 << 8, kGain4 = 7 << 8, kRefVdd4 = 1u << 12,
                   kTacq3us = 0 << 16, kTacq10us = 2 << 16, kDiff = 1u << 20, kBurst = 1u << 24;
constexpr unsigned kIrq = 7;
// Core cycles in a microsecond at 64 MHz, the unit run_for() takes.
constexpr uint64_t kUs = 64;

// The board is given the environment's address, so environment must stay declared first: it is
// then built before the board and destroyed after it. Tests change voltages through it between
// conversions, without rebuilding the board.
struct SaadcTest : ::testing::Test {
    Environment environment;
    TestBoard board{ChipConfig{.environment = &environment}};

    SaadcTest() {
        // Results are written to memory by the peripheral itself, so the buffer has to be mapped
        // before a conversion can store anything.
        board.bus.map_memory("ram", kRam, 0x10000, true);
        set(kEnable, 1);
    }
    void set(uint32_t offset, uint32_t value) { board.write(kSaadc + offset, value); }
    uint32_t reg(uint32_t offset) { return board.read(kSaadc + offset); }
    // The 16-bit read arrives zero-extended; the cast brings back the sign of differential codes,
    // e.g. 0xFD00 = 64768 becomes -768.
    int16_t result(unsigned n) { return int16_t(board.read(kRam + 2 * n, 2)); }
    // One channel, one SAMPLE: the code it writes.
    int16_t convert(uint32_t psel_p, uint32_t config, uint32_t resolution, uint32_t psel_n = 0) {
        set(kPselP0, psel_p);
        set(kPselN0, psel_n);
        set(kConfig0, config);
        set(kResolution, resolution);
        set(kResultPtr, kRam);
        set(kResultMaxCnt, 1);
        set(kStart, 1);
        set(kSample, 1);
        // Far longer than a conversion at these settings (5 us with TACQ 3 us), so END must be up
        // by then. With MAXCNT 1 a single result fills the buffer. END is cleared below so that
        // the next call sees its own event; limit events and LIMIT are left alone for the caller.
        board.run_for(100 * kUs);
        EXPECT_EQ(reg(kEnd), 1u);
        set(kEnd, 0);
        return result(0);
    }
};

TEST_F(SaadcTest, CodesFromTheInputsForEachGainReferenceResolutionAndMode) {
    environment.analog_inputs[0] = AnalogSignal(1.65);
    environment.analog_inputs[1] = AnalogSignal(0.3);
    environment.vdd = AnalogSignal(3.0);
    const struct {
        uint32_t p, n, config, resolution;
        // Signed because the differential case goes below zero. Codes drop the fraction: at gain
        // 1/6 and 0.6 V full scale is 3.6 V, so 3.0 V gives 3.0 / 3.6 * 4096 = 3413.3, read as
        // 3413.
        int16_t code;
    } cases[] = {
        // 1.65 V * 1/6 / 0.6 V * 4096 = 1877.3
        {kAin0, 0, kGain1_6, 2, 1877},
        {kAin0, 0, kGain1_6, 0, 117},             // 8 bits
        {kAin0, 0, kGain1_6, 3, 7509},            // 14 bits
        {kVdd, 0, kGain1_6, 2, 3413},             // 3.0 V
        {kAin1, 0, kGain1_2 | kRefVdd4, 1, 204},  // 10 bits: 0.3 V / 2 / (3.0 V / 4) * 1024
        {kAin1, 0, kGain1, 2, 2048},              // 0.3 / 0.6 * 4096
        {kAin0, 0, kGain4, 2, 4095},              // beyond full scale: clipped
        // Differential, one bit for the sign: (0.3 - 1.65) / 6 / 0.6 * 2048
        {kAin1, kAin0, kGain1_6 | kDiff, 2, -768},
    };
    for (const auto& c : cases)
        EXPECT_EQ(convert(c.p, c.config, c.resolution, c.n), c.code)
            << "PSELP " << c.p << " PSELN " << c.n << " CONFIG " << std::hex << c.config << " RESOLUTION "
            << c.resolution;
    EXPECT_TRUE(board.warnings.empty());
}

TEST_F(SaadcTest, ScanFillsTheBufferInChannelOrderWithItsEventsAndTiming) {
    // 0.6 V / 3.6 V * 4096 = 682.7, stored as 682.
    environment.analog_inputs[0] = AnalogSignal(0.6);
    set(kPselP0, kAin0);
    set(kConfig0, kGain1_6 | kTacq3us);
    set(kPselP0 + 0x20, kVdd);  // channel 2; channel 1 left unconnected
    set(kConfig0 + 0x20, kGain1_6 | kTacq10us);
    set(kResolution, 2);
    set(kResultPtr, kRam);
    set(kResultMaxCnt, 4);
    set(kIntenSet, 1u << 1);  // END
    set(kStart, 1);
    EXPECT_EQ(reg(kStarted), 1u);
    set(kSample, 1);
    EXPECT_EQ(reg(kStatus), 1u);
    // Stopping one cycle short and then running one more pins the result to an exact cycle, 5 * 64
    // = 320 after SAMPLE.
    board.run_for(5 * kUs - 1);  // TACQ 3 us + a 2 us conversion
    EXPECT_EQ(reg(kResultAmount), 0u);
    board.run_for(1);
    EXPECT_EQ(reg(kResultAmount), 1u);
    EXPECT_EQ(reg(kResultDone), 1u);
    // Channel 2 follows channel 0 and takes 10 + 2 us, so a whole scan lasts 17 us. Two of the
    // four slots are then filled: the scan is over and STATUS idle, but END has to wait.
    board.run_for(12 * kUs);
    EXPECT_EQ(reg(kResultAmount), 2u);
    EXPECT_EQ(reg(kStatus), 0u);
    EXPECT_EQ(reg(kEnd), 0u);
    set(kSample, 1);
    board.run_for(17 * kUs);
    EXPECT_EQ(reg(kEnd), 1u);
    EXPECT_TRUE(board.irq.level[kIrq]);
    // The second scan continues behind the first instead of starting again at RESULT.PTR, since no
    // START came between them.
    EXPECT_EQ((std::vector<int16_t>{result(0), result(1), result(2), result(3)}),
              (std::vector<int16_t>{682, 3413, 682, 3413}));
    set(kSample, 1);
    EXPECT_FALSE(reg(kStatus)) << "the buffer is full";
    set(kStop, 1);
    EXPECT_EQ(reg(kStopped), 1u);
}

TEST_F(SaadcTest, OversamplingAveragesOverSamplesOrInOneBurst) {
    // A ramp of 0.1 V per us that holds 1.6 V from 16 us on. Its times count from the board's
    // cycle 0, so nothing may run the board before the first SAMPLE or the voltages below shift.
    environment.analog_inputs[0] = AnalogSignal::parse("0:0,16us:1.6", Clock{64'000'000});
    set(kPselP0, kAin0);
    set(kConfig0, kGain1_6 | kTacq3us);  // 5 us a conversion
    set(kResolution, 2);
    set(kOversample, 2);  // 4 samples
    set(kResultPtr, kRam);
    set(kResultMaxCnt, 2);
    set(kStart, 1);
    // Without BURST each SAMPLE takes one of the four, at 5, 10, 15 and 20 us
    // on the ramp: 0.5, 1.0, 1.5 and 1.6 V.
    for (int i = 0; i < 4; ++i) {
        // Checked before each SAMPLE: the first three conversions only accumulate, and AMOUNT
        // moves once the fourth is in.
        EXPECT_EQ(reg(kResultAmount), 0u);
        set(kSample, 1);
        board.run_for(5 * kUs);
    }
    EXPECT_EQ(reg(kResultAmount), 1u);
    EXPECT_EQ(reg(kDone), 1u);
    // Their mean, 1.15 V, at gain 1/6.
    EXPECT_EQ(result(0), 1308);
    set(kConfig0, kGain1_6 | kBurst);
    set(kSample, 1);
    // The ramp has ended, so all four burst conversions see 1.6 V: 1.6 / 3.6 * 4096 = 1820.4.
    board.run_for(4 * 5 * kUs - 1);
    EXPECT_EQ(reg(kResultAmount), 1u);
    board.run_for(1);
    EXPECT_EQ(reg(kResultAmount), 2u) << "one SAMPLE, four conversions";
    EXPECT_EQ(result(1), 1820);
}

TEST_F(SaadcTest, LimitEventsCalibrationAndRefusals) {
    environment.analog_inputs[0] = AnalogSignal(1.0);
    set(kLimit0, (2000u << 16) | 1000u);
    // LIMIT holds the high limit in its upper half and the low one in its lower half. 1.0 V gives
    // 1137, inside 1000 to 2000; 2.0 V gives 2275 and 0.5 V gives 568, one outside on each side.
    EXPECT_EQ(convert(kAin0, kGain1_6, 2), 1137);
    EXPECT_EQ(reg(kLimitH0) | reg(kLimitL0), 0u);
    environment.analog_inputs[0] = AnalogSignal(2.0);
    convert(kAin0, kGain1_6, 2);
    EXPECT_EQ(reg(kLimitH0), 1u);
    environment.analog_inputs[0] = AnalogSignal(0.5);
    convert(kAin0, kGain1_6, 2);
    EXPECT_EQ(reg(kLimitL0), 1u);

    set(kCalibrate, 1);
    board.run_for(100 * kUs - 1);
    EXPECT_EQ(reg(kCalibrateDone), 0u);
    board.run_for(1);
    EXPECT_EQ(reg(kCalibrateDone), 1u);
    EXPECT_TRUE(board.warnings.empty()) << "calibrated after END";

    // From here each step provokes one refusal, in the order of expected[]: an input above the
    // supply, CALIBRATE after a START with no END yet, a result pointer outside RAM, SAMPLE after
    // STOP, and START with ENABLE at 0. Reordering the steps means reordering the list.
    environment.analog_inputs[0] = AnalogSignal(3.5);
    convert(kAin0, kGain1_6, 2);
    set(kResultMaxCnt, 2);
    set(kStart, 1);
    set(kCalibrate, 1);
    set(kResultPtr, 0x1000);
    set(kStart, 1);
    set(kSample, 1);
    board.run_for(100 * kUs);
    set(kStop, 1);
    set(kSample, 1);
    set(kEnable, 0);
    set(kStart, 1);
    const char* expected[] = {"beyond the supply", "anomaly 252", "not in RAM", "SAMPLE before START",
                              "task while disabled"};
    // ASSERT, not EXPECT: the loop below indexes warnings by position and would run past the end
    // if one were absent.
    ASSERT_EQ(board.warnings.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i)
        EXPECT_NE(board.warnings[i].find(expected[i]), std::string::npos) << board.warnings[i];
}

}  // namespace
}  // namespace sim::test
