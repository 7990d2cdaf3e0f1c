// RNG and TEMP: VALRDY at the raw and the bias-corrected rate, VALRDY_STOP,
// bytes from the seed; TEMP's 0.25 degC steps from the board's temperature
// at the end of each conversion. Offsets are the register map's numbers.
#include "nrf52_test_board.h"

#include <gtest/gtest.h>

#include <vector>

namespace sim::test {
namespace {

constexpr uint32_t kRng = 0x4000D000, kTemp = 0x4000C000;
// Both peripherals share these offsets: 0x100 is VALRDY on the RNG and the data-ready event on
// TEMP, and both results are read at 0x508.
constexpr uint32_t kStart = 0x000, kStop = 0x004, kEvent = 0x100, kShorts = 0x200, kIntenSet = 0x304, kConfig = 0x504,
                   kValue = 0x508, kTempValue = 0x508;
constexpr unsigned kRngIrq = 13, kTempIrq = 12;
constexpr uint64_t kUs = 64;

// Builds a fresh board for each call, so two calls share no generator state and equal seeds can be
// compared from their first byte.
std::vector<uint32_t> rng_bytes(uint64_t seed, unsigned count) {
    Environment environment;
    environment.seed = seed;
    TestBoard board(ChipConfig{.environment = &environment});
    std::vector<uint32_t> bytes;
    board.write(kRng + kStart, 1);
    for (unsigned i = 0; i < count; ++i) {
        // One raw-rate period per read, so each pass picks up the next byte. A longer step would
        // skip bytes, a shorter one read the same byte twice.
        board.run_for(30 * kUs);
        bytes.push_back(board.read(kRng + kValue));
    }
    return bytes;
}

TEST(RngTest, RunsUntilStoppedAtTheRawRate) {
    TestBoard board;
    EXPECT_EQ(board.read(kRng + kConfig), 0u);
    board.write(kRng + kIntenSet, 1);
    board.write(kRng + kStart, 1);
    board.run_for(30 * kUs - 1);
    EXPECT_EQ(board.read(kRng + kEvent), 0u);
    board.run_for(1);
    EXPECT_EQ(board.read(kRng + kEvent), 1u);
    EXPECT_TRUE(board.irq.level[kRngIrq]);
    // The event stays set until written to 0; without this the check after the next 30 us would
    // pass on the old byte.
    board.write(kRng + kEvent, 0);
    board.run_for(30 * kUs);
    EXPECT_EQ(board.read(kRng + kEvent), 1u) << "the next byte without a new START";
    board.write(kRng + kStop, 1);
    // A running generator keeps its next byte scheduled, so an empty queue shows that STOP
    // cancelled it.
    EXPECT_TRUE(board.events.empty());
}

TEST(RngTest, BiasCorrectionIsSlowerAndValRdyStopEndsAfterOneByte) {
    TestBoard board;
    board.write(kRng + kConfig, 1);
    board.write(kRng + kShorts, 1);
    board.write(kRng + kStart, 1);
    // Corrected bytes take 120 us, four times the raw 30 us.
    board.run_for(120 * kUs - 1);
    EXPECT_EQ(board.read(kRng + kEvent), 0u);
    board.run_for(1);
    EXPECT_EQ(board.read(kRng + kEvent), 1u);
    EXPECT_TRUE(board.events.empty()) << "VALRDY_STOP stopped it";
    EXPECT_EQ(board.read(kRng + kShorts), 1u);
    board.write(kRng + kShorts, 0xFFFFFFFF);
    EXPECT_EQ(board.read(kRng + kShorts), 1u) << "one short";
}

TEST(RngTest, TheSeedDecidesTheBytes) {
    const auto a = rng_bytes(1, 16), b = rng_bytes(1, 16), c = rng_bytes(2, 16);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    for (uint32_t byte : a) EXPECT_LE(byte, 0xFFu);
}

TEST(TempTest, MeasuresTheBoardInQuarterDegrees) {
    Environment environment;
    TestBoard board(ChipConfig{.environment = &environment});
    board.write(kTemp + kIntenSet, 1);
    const struct {
        double celsius;
        // Expected register value, celsius * 4 without the fraction: 31.3 gives 125.2 and reads
        // 125, -12.6 gives -50.4 and reads -50. Rounding down would give -51 there.
        int32_t quarters;
    } cases[] = {{25.0, 100}, {31.3, 125}, {-12.6, -50}, {0.1, 0}, {-40.0, -160}, {85.124, 340}};
    for (const auto& c : cases) {
        environment.temperature_celsius = c.celsius;
        board.write(kTemp + kEvent, 0);
        board.write(kTemp + kStart, 1);
        // A conversion takes 36 us; the event must be absent one cycle before that and present on
        // it.
        board.run_for(36 * kUs - 1);
        EXPECT_EQ(board.read(kTemp + kEvent), 0u) << c.celsius;
        board.run_for(1);
        EXPECT_EQ(board.read(kTemp + kEvent), 1u) << c.celsius;
        EXPECT_TRUE(board.irq.level[kTempIrq]);
        // The register holds two's complement in 32 bits, so the cast is needed for readings below
        // zero.
        EXPECT_EQ(int32_t(board.read(kTemp + kTempValue)), c.quarters) << c.celsius;
    }
}

TEST(TempTest, StopAbandonsTheConversionAndCalibrationRegistersKeepTheirResets) {
    TestBoard board;
    board.write(kTemp + kStart, 1);
    board.write(kTemp + kStop, 1);
    // Many times the 36 us of a conversion, so one that survived STOP would have raised its event.
    board.run_for(1000 * kUs);
    EXPECT_EQ(board.read(kTemp + kEvent), 0u);
    EXPECT_EQ(board.read(kTemp + 0x520), 0x320u);   // A0
    EXPECT_EQ(board.read(kTemp + 0x540), 0x3FCCu);  // B0
    EXPECT_EQ(board.read(kTemp + 0x560), 0xE2u);    // T0
    // No conversion has finished on this board, so TEMP still reads 0 and a stored 7 would show.
    board.write(kTemp + kTempValue, 7);
    EXPECT_EQ(board.read(kTemp + kTempValue), 0u) << "TEMP is read-only";
}

}  // namespace
}  // namespace sim::test
