// PWM: the outputs' edges to the cycle for each counter mode and polarity,
// sequences from RAM with REFRESH, ENDDELAY, LOOP and the shorts, NEXTSTEP,
// and the refusals. Offsets are the register map's numbers.
#include "nrf52_test_board.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace sim::test {
namespace {

// Checks the PWM peripheral's waveforms by driving it through its registers and rebuilding what
// the pins did. The fixture records every pin level callback with its cycle, and the tests turn
// that record into high time per period or compare its edges directly. A test loads compare values
// into RAM, programs the counter and sequence registers, notes the current cycle, writes a start
// task and advances the event queue. Since the queue moves only when told to, events can be
// asserted on the exact cycle they fall due.
constexpr uint32_t kPwm0 = 0x40000000 + 0x1C000, kRam = 0x20000000;
constexpr uint32_t kStop = 0x004, kSeqStart0 = 0x008, kSeqStart1 = 0x00C, kNextStep = 0x010, kStopped = 0x104,
                   kSeqStarted0 = 0x108, kSeqEnd0 = 0x110, kSeqEnd1 = 0x114, kPeriodEnd = 0x118, kLoopsDone = 0x11C,
                   kShorts = 0x200, kIntenSet = 0x304, kEnable = 0x500, kMode = 0x504, kCounterTop = 0x508,
                   kPrescaler = 0x50C, kDecoder = 0x510, kLoop = 0x514, kSeq0Ptr = 0x520, kSeq0Cnt = 0x524,
                   kSeq0Refresh = 0x528, kSeq0EndDelay = 0x52C, kSeq1Ptr = 0x540, kSeq1Cnt = 0x544,
                   kSeq1Refresh = 0x548, kPselOut0 = 0x560;
// DECODER values: the low bits choose how the halfwords in RAM are spread over the channels, and
// bit 8 makes sequences advance on NEXTSTEP instead of by REFRESH.
constexpr uint32_t kIndividual = 2, kWaveForm = 3, kNextStepMode = 1u << 8;
constexpr uint16_t kFalling = 0x8000;  // starts high, falls at the compare value
constexpr unsigned kIrq = 28;

struct PwmTest : ::testing::Test {
    TestBoard board;
    // Appended in time order, which high_times() relies on. An entry holds all four levels,
    // whichever pin moved.
    std::vector<std::pair<uint64_t, uint32_t>> changes;  // (cycle, pins 0-3)

    // Channel n goes to P0.n, so a pin's bit in `changes` is also its channel number. The callback
    // captures `this`, so the fixture must stay where it was built.
    PwmTest() {
        board.bus.map_memory("ram", kRam, 0x10000, true);
        board.chip.on_pin_levels = [this](uint32_t levels) { changes.emplace_back(board.events.now(), levels & 0xF); };
        for (unsigned ch = 0; ch < 4; ++ch) set(kPselOut0 + 4 * ch, ch);
        set(kEnable, 1);
    }
    void set(uint32_t offset, uint32_t value) { board.write(kPwm0 + offset, value); }
    uint32_t reg(uint32_t offset) { return board.read(kPwm0 + offset); }
    // Copies the halfwords in the host's byte order, so the tests assume a little-endian host.
    void values(uint32_t addr, std::vector<uint16_t> v) {
        board.bus.load(addr, reinterpret_cast<const uint8_t*>(v.data()), 2 * v.size());
    }
    // The time pin `pin` spent high in each period of `cycles` from `start`.
    std::vector<uint64_t> high_times(unsigned pin, uint64_t start, uint64_t cycles, unsigned periods) {
        std::vector<uint64_t> out;
        for (unsigned p = 0; p < periods; ++p) {
            const uint64_t from = start + p * cycles, to = from + cycles;
            uint64_t high = 0, at = from;
            bool level = false;
            // The last change at or before the period's start gives the level it opens with, so an
            // edge exactly on the boundary belongs to the period it begins. With no earlier change
            // the pin counts as low.
            for (const auto& [cycle, levels] : changes)
                if (cycle <= from) level = (levels >> pin) & 1;
            for (const auto& [cycle, levels] : changes) {
                if (cycle <= from || cycle >= to) continue;
                // Another pin's change only splits a high stretch in two; the sum stays the same.
                if (level) high += cycle - at;
                at = cycle;
                level = (levels >> pin) & 1;
            }
            // Counts the stretch up to the period's end. A pin high throughout has no edge inside,
            // so its whole time comes from here.
            if (level) high += to - at;
            out.push_back(high);
        }
        return out;
    }
};

TEST_F(PwmTest, EachPolarityAndCompareValueInUpAndUpAndDownModes) {
    // COUNTERTOP 100 at 16 MHz: 400 cycles a period up, 800 up and down
    // (PRESCALER 1 doubles both).
    values(kRam, {kFalling | 25, 75, kFalling | 0, kFalling | 100});
    set(kCounterTop, 100);
    set(kDecoder, kIndividual);
    set(kSeq0Ptr, kRam);
    set(kSeq0Cnt, 4);
    set(kIntenSet, 1u << 6);
    // A count is 4 cycles at prescaler 0. Channel 0 is high for counts 0 to 25, 100 cycles;
    // channel 1 rises at 75 and stays high for the remaining 25, also 100. Falling at 0 never goes
    // high, and falling at the top never goes low. Counting up and down passes each value twice,
    // which doubles the times.
    const struct {
        uint32_t mode, prescaler;
        uint64_t period;
        std::vector<uint64_t> high;  // per channel
    } cases[] = {
        {0, 0, 400, {100, 100, 0, 400}},
        {1, 0, 800, {200, 200, 0, 800}},
        {0, 1, 800, {200, 200, 0, 800}},
    };
    for (const auto& c : cases) {
        set(kMode, c.mode);
        set(kPrescaler, c.prescaler);
        changes.clear();
        const uint64_t start = board.events.now();
        set(kSeqStart0, 1);
        EXPECT_EQ(reg(kSeqStarted0), 1u);
        EXPECT_EQ(reg(kSeqEnd0), 1u) << "its only value is loaded";
        // Stopping one cycle short and then stepping once pins PERIODEND to its exact cycle.
        board.run_for(c.period - 1);
        EXPECT_EQ(reg(kPeriodEnd), 0u);
        board.run_for(1);
        EXPECT_EQ(reg(kPeriodEnd), 1u);
        // INTENSET bit 6 is PERIODEND: an event's bit is its offset from 0x100 divided by 4.
        EXPECT_TRUE(board.irq.level[kIrq]);
        // The single value holds after the sequence ends, so all three periods must look alike.
        board.run_for(2 * c.period);
        for (unsigned ch = 0; ch < 4; ++ch)
            EXPECT_EQ(high_times(ch, start, c.period, 3), std::vector<uint64_t>(3, c.high[ch]))
                << "mode " << c.mode << " prescaler " << c.prescaler << " channel " << ch;
        set(kStop, 1);
        // STOP takes effect only when the running period ends.
        board.run_for(c.period);
        EXPECT_EQ(reg(kStopped), 1u);
        // Events stay set until written 0, and the next case expects PERIODEND to start clear.
        for (uint32_t e : {kStopped, kSeqStarted0, kSeqEnd0, kPeriodEnd}) set(e, 0);
    }
    ASSERT_FALSE(changes.empty());
    EXPECT_EQ(changes.back().second, 0u) << "stopped, the pins are the port's: floating, low";
    board.run_for(2);  // the interrupt line falls after the events' clears
    EXPECT_TRUE(board.events.empty());
    // Up and down, the pulse is centred: channel 0 falls at 25 up, rises at 25 down.
    changes.clear();
    set(kMode, 1);
    set(kPrescaler, 0);
    const uint64_t start = board.events.now();
    set(kSeqStart0, 1);
    board.run_for(800);
    std::vector<std::pair<uint64_t, uint32_t>> later;
    // Drops the edges at the start itself, where channels 0 and 3 go high.
    for (const auto& change : changes)
        if (change.first > start) later.push_back(change);
    // The top is reached at cycle 400, so 75 on the way down is 400 + 25 * 4 = 500 and 25 is 400 +
    // 75 * 4 = 700.
    const std::vector<std::pair<uint64_t, uint32_t>> expected = {
        {start + 100, 0b1000}, {start + 300, 0b1010}, {start + 500, 0b1000}, {start + 700, 0b1001}};
    EXPECT_EQ(later, expected) << "0 falls at 25 up, 1 rises at 75 up, falls at 75 down, 0 rises at 25 down";
}

TEST_F(PwmTest, RefreshEndDelayAndLoopsThenLoopsDoneStop) {
    // Top 10 (40 cycles a period). Sequence 0: 2 then 5, each twice
    // (REFRESH 1), one period of end delay; sequence 1: 8 once; two rounds,
    // then the shortcut's STOP ends the period that begins with LOOPSDONE.
    values(kRam, {kFalling | 2, kFalling | 5});
    values(kRam + 0x10, {kFalling | 8});
    set(kCounterTop, 10);
    set(kSeq0Ptr, kRam);
    set(kSeq0Cnt, 2);
    set(kSeq0Refresh, 1);
    set(kSeq0EndDelay, 1);
    set(kSeq1Ptr, kRam + 0x10);
    set(kSeq1Cnt, 1);
    set(kSeq1Refresh, 0);
    set(kLoop, 2);
    set(kShorts, 1u << 4);  // LOOPSDONE_STOP
    const uint64_t start = board.events.now();
    set(kSeqStart0, 1);
    // Twelve periods are the two rounds of six. LOOPSDONE comes at cycle 480, but its STOP waits
    // for the thirteenth period to end at 520.
    board.run_for(40 * 12);
    EXPECT_EQ(reg(kLoopsDone), 1u);
    EXPECT_EQ(reg(kStopped), 0u);
    board.run_for(40);
    // Value 2 gives 8 cycles, 5 gives 20 and 8 gives 32. The third 20 is the end delay, which
    // holds the last value.
    const std::vector<uint64_t> round = {8, 8, 20, 20, 20, 32};
    std::vector<uint64_t> both = round;
    both.insert(both.end(), round.begin(), round.end());
    both.push_back(32);
    EXPECT_EQ(high_times(0, start, 40, 13), both);
    EXPECT_EQ(reg(kSeqEnd1), 1u);
    EXPECT_EQ(reg(kLoopsDone), 1u);
    EXPECT_EQ(reg(kStopped), 1u);
    EXPECT_TRUE(board.events.empty()) << "stopped at the end of the last round";
}

TEST_F(PwmTest, NextStepAdvancesOnlyOnTheTaskAndSeqEndStopEndsThePeriod) {
    values(kRam, {kFalling | 1, kFalling | 3, kFalling | 5});
    set(kCounterTop, 10);
    set(kDecoder, kNextStepMode);
    set(kSeq0Ptr, kRam);
    set(kSeq0Cnt, 3);
    set(kShorts, 1u << 0);  // SEQEND0_STOP
    const uint64_t start = board.events.now();
    set(kSeqStart0, 1);
    board.run_for(40 * 3);
    set(kNextStep, 1);
    board.run_for(40);
    EXPECT_EQ(reg(kSeqEnd0), 0u);
    set(kNextStep, 1);
    // The second NEXTSTEP, at cycle 160, loads the last value for the period from 200 to 240, so
    // the stop lands on 240.
    board.run_for(40 * 2 - 1);
    EXPECT_EQ(reg(kStopped), 0u);
    board.run_for(1);
    // The first NEXTSTEP came as the fourth period began: it ends that one.
    EXPECT_EQ(high_times(0, start, 40, 6), (std::vector<uint64_t>{4, 4, 4, 4, 12, 20}));
    EXPECT_EQ(reg(kSeqEnd0), 1u);
    EXPECT_EQ(reg(kStopped), 1u) << "the last value's one period, then the short's stop";
}

TEST_F(PwmTest, WaveFormTakesTheTopFromTheFourthValue) {
    values(kRam, {kFalling | 5, kFalling | 5, kFalling | 5, 20, kFalling | 5, kFalling | 5, kFalling | 5, 10});
    set(kDecoder, kWaveForm);
    set(kSeq0Ptr, kRam);
    set(kSeq0Cnt, 8);
    set(kSeq0Refresh, 0);
    const uint64_t start = board.events.now();
    set(kSeqStart0, 1);
    // One period at top 20 is 80 cycles, then two at top 10 are 40 each; the second of those
    // repeats the last group, as all eight values are used.
    board.run_for(80 + 40 * 2);
    EXPECT_EQ(high_times(0, start, 80, 1), (std::vector<uint64_t>{20}));
    EXPECT_EQ(high_times(0, start + 80, 40, 2), (std::vector<uint64_t>{20, 20}));
    EXPECT_EQ(high_times(3, start, 160, 1), (std::vector<uint64_t>{0})) << "OUT3 is not driven";
}

TEST_F(PwmTest, DisabledOrOutsideRamIsRefusedAndDisablingReleasesThePins) {
    set(kEnable, 0);
    set(kSeqStart0, 1);
    EXPECT_EQ(reg(kSeqStarted0), 0u);
    EXPECT_TRUE(board.events.empty());
    set(kEnable, 1);
    set(kSeq0Ptr, 0x1000);  // flash
    set(kSeq0Cnt, 1);
    set(kSeqStart0, 1);
    // An assertion, because the next lines index both warnings.
    ASSERT_EQ(board.warnings.size(), 2u);
    EXPECT_NE(board.warnings[0].find("PWM0: SEQSTART while disabled"), std::string::npos);
    EXPECT_NE(board.warnings[1].find("not in RAM"), std::string::npos);
    // The compare value lies above the top, so the output never falls.
    values(kRam, {kFalling | 0x7FFF});
    set(kSeq0Ptr, kRam);
    set(kSeqStart1, 1);  // sequence 1 has no values: the last ones hold
    set(kSeqStart0, 1);
    // COUNTERTOP is not written in this test, so the reset top of 0x3FF applies: this is two
    // periods.
    board.run_for(0x3FF * 4 * 2);
    EXPECT_EQ(board.chip.gpio().levels() & 1, 1u);
    set(kEnable, 0);
    // Read without advancing the clock: the release must happen within the register write, which
    // must also leave no event queued.
    EXPECT_EQ(board.chip.gpio().levels() & 1, 0u);
    EXPECT_TRUE(board.events.empty());
}

}  // namespace
}  // namespace sim::test
