// TWIM and SPIM at the register level with the bus devices behind them:
// the shared slot's ENABLE choosing TWIM0 or SPIM0, an SHT31 measurement
// written, waited for and read with the LASTTX_STARTRX and LASTRX_STOP
// shorts, NACKs (no device, busy, bad data) and a held SCL; the W25Q16's
// ID, program, erase with its WIP time, and its file across two boards.
#include "devices/crc8.h"
#include "devices/sht3x.h"
#include "devices/spi_nor.h"
#include "nrf52/core_clock.h"
#include "nrf52_test_board.h"

#include <fmt/core.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <unistd.h>
#include <filesystem>
#include <string>

namespace sim::test {
namespace {

// The tests act as a driver would: they put data in simulated RAM, program registers, start a task
// by writing 1, let simulated time pass, then read back events, amounts and RAM. Nothing completes
// until the board is run. TwimTest::transfer only starts the transaction, leaving the test to
// advance the time, whereas NorTest::command runs the clock and checks the END event itself.
// Devices are attached to the fixture's i2c and spi objects, which the board reaches through
// pointers.
constexpr uint32_t kSlot0 = 0x40003000, kSpim2 = 0x40023000, kRam = 0x20000000;
constexpr uint32_t kStartRx = 0x000, kStartTx = 0x008, kStop = 0x014, kSpiStart = 0x010, kStopped = 0x104,
                   kError = 0x124, kEnd = 0x118, kShorts = 0x200, kErrorSrc = 0x4C4, kEnable = 0x500, kPsel0 = 0x508,
                   kPsel1 = 0x50C, kPsel2 = 0x510, kFrequency = 0x524, kRxdPtr = 0x534, kRxdMaxcnt = 0x538,
                   kRxdAmount = 0x53C, kTxdPtr = 0x544, kTxdMaxcnt = 0x548, kTxdAmount = 0x54C, kConfig = 0x554,
                   kOrc = 0x5C0, kAddress = 0x588;
constexpr uint32_t kLastTxStartRx = 1u << 7, kLastTxStop = 1u << 9, kLastRxStop = 1u << 12;
constexpr uint32_t kK100 = 0x01980000, kM8 = 0x80000000;
constexpr unsigned kCsPin = 22;

// The environment and both buses are declared before board because its configuration takes their
// addresses; members are built in this order and destroyed in reverse, so they outlive the board.
struct TwimTest : ::testing::Test {
    Environment environment{.temperature_celsius = 23.5, .humidity_percent = 41.0};
    EventQueue* events = nullptr;
    I2cBus i2c;
    SpiBus spi;
    TestBoard board{ChipConfig{.environment = &environment, .i2c = &i2c, .spi = &spi}};

    TwimTest() { board.bus.map_memory("ram", kRam, 0x10000, true); }
    uint32_t reg(uint32_t base, uint32_t offset) { return board.read(base + offset); }
    void set(uint32_t base, uint32_t offset, uint32_t value) { board.write(base + offset, value); }
    void poke(uint32_t addr, std::initializer_list<uint8_t> bytes) {
        board.bus.load(addr, std::data(bytes), bytes.size());
    }
    std::vector<uint8_t> peek(uint32_t addr, size_t n) {
        std::vector<uint8_t> out(n);
        board.bus.peek(addr, out.data(), n);
        return out;
    }
    // Has to come before transfer(), which sets neither ENABLE, the pins nor the address. The
    // value 6 selects TWIM in the shared slot.
    void twim(uint8_t address) {
        set(kSlot0, kEnable, 6);
        set(kSlot0, kPsel0, 27);
        set(kSlot0, kPsel1, 26);
        set(kSlot0, kAddress, address);
    }
    // A write of `tx` then, if `rx`, a read of that many bytes to kRam + 0x100, with a STOP at the end.
    void transfer(std::initializer_list<uint8_t> tx, uint8_t rx) {
        // The shorts chain the phases without further register writes. STOPPED and ERROR are
        // cleared here but ERRORSRC is not: its flags stay until ones are written to them, so a
        // test expecting an exact value writes 7 first.
        poke(kRam, tx);
        set(kSlot0, kTxdPtr, kRam);
        set(kSlot0, kTxdMaxcnt, uint32_t(tx.size()));
        set(kSlot0, kRxdPtr, kRam + 0x100);
        set(kSlot0, kRxdMaxcnt, rx);
        set(kSlot0, kShorts, rx ? kLastTxStartRx | kLastRxStop : kLastTxStop);
        set(kSlot0, kStopped, 0);
        set(kSlot0, kError, 0);
        set(kSlot0, kStartTx, 1);
    }
};

TEST_F(TwimTest, EnableChoosesTwimOrSpimInTheSharedSlot) {
    set(kSlot0, kFrequency, kK100);
    set(kSlot0, kEnable, 6);
    EXPECT_EQ(reg(kSlot0, kAddress), 0u) << "TWIM0 answers";
    set(kSlot0, kAddress, 0x44);
    set(kSlot0, kEnable, 7);
    EXPECT_EQ(reg(kSlot0, kFrequency), kK100) << "the configuration is one register";
    set(kSlot0, kOrc, 0xA5);
    EXPECT_EQ(reg(kSlot0, kOrc), 0xA5u) << "SPIM0 answers";
    set(kSlot0, kEnable, 6);
    // The address set before the switch to SPIM survives the round trip.
    EXPECT_EQ(reg(kSlot0, kAddress), 0x44u);
}

TEST_F(TwimTest, SensorMeasuresThenSendsItsFrameWithCrcs) {
    Sht3x sensor(board.events, environment);
    i2c.attach(0x44, sensor);
    twim(0x44);
    transfer({0x24, 0x00}, 0);  // single shot, high repeatability
    // START + address + 2 bytes + STOP at 250 kHz, the reset FREQUENCY: 29 bits of 4 us.
    const uint64_t bit = 256;
    // Every byte takes nine clocks with its ACK, so 1 + 3 * 9 + 1 = 29 bits, or 7424 cycles at 64
    // MHz. Stopping one cycle short and then adding one pins the end to the exact cycle.
    board.run_for(29 * bit - 1);
    EXPECT_EQ(reg(kSlot0, kStopped), 0u);
    board.run_for(1);
    EXPECT_EQ(reg(kSlot0, kStopped), 1u);
    EXPECT_EQ(reg(kSlot0, kErrorSrc), 0u);
    EXPECT_EQ(reg(kSlot0, kTxdAmount), 2u);

    transfer({}, 6);  // a read while it measures: the address is NACKed
    set(kSlot0, kRxdPtr, kRam + 0x100);
    set(kSlot0, kStartRx, 1);
    board.run_for(100 * bit);
    EXPECT_EQ(reg(kSlot0, kError), 1u);
    EXPECT_EQ(reg(kSlot0, kErrorSrc), 2u) << "ANACK";
    set(kSlot0, kErrorSrc, 7);
    EXPECT_EQ(reg(kSlot0, kStopped), 1u) << "the LASTRX_STOP short ends it after the error";

    // An absolute time, counted from the start of the simulation rather than from the previous
    // step.
    board.run_to(kCoreClock.cycles_from_ms(16));
    // The frame read below must still carry 23.5 degrees, which shows that the read itself takes
    // no new sample.
    environment.temperature_celsius = -10;  // too late: the measurement ended
    set(kSlot0, kStopped, 0);
    set(kSlot0, kStartRx, 1);
    // Reading six bytes needs 1 + 7 * 9 + 1 = 65 bits, so 100 is enough. The pointer, count and
    // shorts are still those set for the NACKed read.
    board.run_for(100 * bit);
    EXPECT_EQ(reg(kSlot0, kStopped), 1u);
    EXPECT_EQ(reg(kSlot0, kRxdAmount), 6u);
    const auto frame = peek(kRam + 0x100, 6);
    // The frame is two big-endian words, temperature then humidity, each followed by its own CRC.
    const uint16_t t = uint16_t(frame[0] << 8 | frame[1]), rh = uint16_t(frame[3] << 8 | frame[4]);
    EXPECT_EQ(t, Sht3x::raw_temperature(23.5));
    EXPECT_EQ(rh, Sht3x::raw_humidity(41));
    EXPECT_EQ(frame[2], sensor_crc8(&frame[0], 2));
    EXPECT_EQ(frame[5], sensor_crc8(&frame[3], 2));
    // The two checks above use the same function for the expected value; this one ties it to a
    // known result.
    EXPECT_EQ(sensor_crc8(std::data({uint8_t(0xBE), uint8_t(0xEF)}), 2), 0x92) << "the datasheet's example";
}

TEST_F(TwimTest, NacksAndFaults) {
    struct Case {
        const char* what;
        Sht3x::Fault fault;
        uint8_t address;
        std::initializer_list<uint8_t> tx;
        uint32_t errorsrc, amount;
    };
    // The last two columns are ERRORSRC (2 for a NACKed address, 4 for a NACKed data byte) and
    // TXD.AMOUNT. The unknown command is refused at its second byte, hence 2; NackData refuses the
    // first, hence 1.
    const Case cases[] = {
        {"nothing at the address", Sht3x::Fault::None, 0x45, {0x24, 0x00}, 2, 0},
        {"an unknown command", Sht3x::Fault::None, 0x44, {0x12, 0x34}, 4, 2},
        {"data NACKed", Sht3x::Fault::NackData, 0x44, {0x24, 0x00}, 4, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        I2cBus own;
        Sht3x sensor(board.events, environment, c.fault);
        // The board keeps a pointer to i2c, so the bus is emptied in place by assignment before
        // this round's sensor is attached.
        i2c = own;
        i2c.attach(0x44, sensor);
        twim(c.address);
        set(kSlot0, kErrorSrc, 7);
        transfer(c.tx, 0);
        board.run_for(kCoreClock.cycles_from_ms(1));
        EXPECT_EQ(reg(kSlot0, kError), 1u);
        EXPECT_EQ(reg(kSlot0, kErrorSrc), c.errorsrc);
        EXPECT_EQ(reg(kSlot0, kTxdAmount), c.amount) << "a NACKed byte counts";
        EXPECT_EQ(reg(kSlot0, kStopped), 1u);
    }
    Sht3x stuck(board.events, environment, Sht3x::Fault::HoldScl);
    i2c.attach(0x44, stuck);
    transfer({0x24, 0x00}, 0);
    board.run_for(kCoreClock.cycles_from_ms(10));
    // transfer() cleared both events, so zero here cannot be left over from the cases above.
    EXPECT_EQ(reg(kSlot0, kStopped) | reg(kSlot0, kError), 0u) << "SCL held: nothing completes";
    set(kSlot0, kEnable, 0);
    set(kSlot0, kEnable, 6);
    // Switching ENABLE off and on abandons the stuck transaction; otherwise it would stay pending.
    EXPECT_FALSE(board.chip.busy());
}

struct NorTest : TwimTest {
    // The process id keeps test processes running at the same time from sharing a file.
    std::string path = ::testing::TempDir() + fmt::format("/nor_test_{}.bin", ::getpid());
    NorTest() {
        std::filesystem::remove(path);
        set(kSpim2, kEnable, 7);
        set(kSpim2, kPsel0, 25);
        set(kSpim2, kPsel1, 23);
        set(kSpim2, kPsel2, 24);
        set(kSpim2, kFrequency, kM8);
        // The output level is set high before the pin becomes an output, so CS does not dip low
        // and select the flash.
        board.write(0x50000000 + 0x508, 1u << kCsPin);  // OUTSET
        board.write(0x50000000 + 0x518, 1u << kCsPin);  // DIRSET
    }
    // One command with CS low around it; returns what came back.
    std::vector<uint8_t> command(std::vector<uint8_t> tx, uint8_t rx_total) {
        board.write(0x50000000 + 0x50C, 1u << kCsPin);  // OUTCLR
        board.bus.load(kRam, tx.data(), tx.size());
        set(kSpim2, kTxdPtr, kRam);
        set(kSpim2, kTxdMaxcnt, uint32_t(tx.size()));
        set(kSpim2, kRxdPtr, kRam + 0x200);
        set(kSpim2, kRxdMaxcnt, rx_total);
        set(kSpim2, kEnd, 0);
        set(kSpim2, kSpiStart, 1);
        // At 8 MHz a bit lasts 8 of the 64 MHz cycles, hence 64 per byte. Both directions shift
        // together, so the longer one sets the time: one byte out and four in take 256 cycles.
        board.run_for(8 * 8 * std::max<size_t>(tx.size(), rx_total));
        EXPECT_EQ(reg(kSpim2, kEnd), 1u);
        // Raising CS ends the command; a program or erase starts at this point.
        board.write(0x50000000 + 0x508, 1u << kCsPin);
        // Bytes are numbered from the first clock, so those received during the opcode and address
        // come first.
        return peek(kRam + 0x200, rx_total);
    }
    // Byte 0 arrives while the opcode is still going out; the status is byte 1.
    uint8_t status() { return command({0x05}, 2)[1]; }
};

TEST_F(NorTest, IdProgramEraseWithBusyTimeAndTheFileKeepsIt) {
    SpiNor flash(board.events, path);
    spi.attach(kCsPin, flash);
    board.chip.gpio().drive_external(kCsPin, true);
    EXPECT_EQ(command({0x9F}, 4), (std::vector<uint8_t>{0xFF, 0xEF, 0x40, 0x15}));
    command({0x02, 0x00, 0x10, 0x00, 0x12, 0x34}, 0);
    EXPECT_EQ(status(), 0u) << "a program without WREN is ignored";
    command({0x06}, 0);
    EXPECT_EQ(status(), SpiNor::kStatusWel);
    // 0x12 lands at 0x10FF and 0x34 wraps round to 0x1000, not 0x1100.
    command({0x02, 0x00, 0x10, 0xFF, 0x12, 0x34}, 0);  // wraps within its page
    EXPECT_EQ(status(), SpiNor::kStatusWip | SpiNor::kStatusWel);
    EXPECT_EQ(command({0x03, 0x00, 0x10, 0x00}, 6)[4], 0xFF) << "busy: only the status is heard";
    board.run_for(kCoreClock.cycles_from_us(400));
    EXPECT_EQ(status(), 0u) << "WIP and WEL clear when the program is done";
    const auto fast = command({0x0B, 0x00, 0x10, 0x00, 0x00}, 6);
    // Fast read has a dummy byte after the three address bytes, so data starts at index 5, against
    // 4 for the plain read below.
    EXPECT_EQ(fast[5], 0x34);
    EXPECT_EQ(command({0x03, 0x00, 0x10, 0xFF}, 5)[4], 0x12);

    command({0x06}, 0);
    command({0x20, 0x00, 0x10, 0x80}, 0);  // the sector holding 0x1000
    // Stops 1000 cycles short of the erase time, as the status command itself uses 128 cycles and
    // must still find WIP set.
    board.run_for(kCoreClock.cycles_from_ms(45) - 1000);
    EXPECT_EQ(status() & SpiNor::kStatusWip, SpiNor::kStatusWip);
    board.run_for(kCoreClock.cycles_from_us(1000));
    EXPECT_EQ(status(), 0u);
    EXPECT_EQ(flash.content()[0x1000], 0xFF);

    command({0x06}, 0);
    command({0x02, 0x1F, 0xFF, 0xFE, 0xAB}, 0);
    board.run_for(kCoreClock.cycles_from_ms(1));
    // Opened while the first flash object is still alive, so the contents must already be in the
    // file and not wait for a destructor.
    SpiNor again(board.events, path);
    EXPECT_EQ(again.content()[0x1FFFFE], 0xAB) << "the file kept the program";
    // This byte held 0x12 before the sector erase.
    EXPECT_EQ(again.content()[0x10FF], 0xFF) << "and the erase";
}

TEST_F(NorTest, LsbFirstAndTheWrongModeReachTheFlashAsOnTheWires) {
    SpiNor flash(board.events);
    spi.attach(kCsPin, flash);
    board.chip.gpio().drive_external(kCsPin, true);
    set(kSpim2, kConfig, 1);  // LSB first: 0x9F arrives as 0xF9, no command
    EXPECT_EQ(command({0x9F}, 2)[1], 0xFF);
    set(kSpim2, kConfig, 2);  // mode 1
    EXPECT_EQ(command({0x9F}, 2)[1], 0xFF);
    EXPECT_EQ(board.warnings.size(), 1u);
    set(kSpim2, kConfig, 6);  // mode 3
    set(kSpim2, kOrc, 0x00);
    // CONFIG 6 sets both clock polarity and phase. The flash answers in mode 3 as it does in mode
    // 0, unlike mode 1 above.
    EXPECT_EQ(command({0x9F}, 2)[1], 0xEF) << "ORC fills the bytes past TXD";
}

}  // namespace
}  // namespace sim::test
