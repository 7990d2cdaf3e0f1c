// UARTE0 on the slot it shares with UART0: ENABLE selects which answers,
// the configuration both see; transfers from and to RAM one frame per byte
// with their events, ENDRX_STARTRX double buffering with the pointer
// latched at STARTRX, the FIFO while no buffer is started, STOPTX, STOPRX
// and buffers outside RAM. Offsets are the register map's numbers.
#include "nrf52_test_board.h"

#include <gtest/gtest.h>

#include <string>

namespace sim::test {
namespace {

// Checks serial transfers that the chip makes between RAM and the line by itself, with the test
// playing the far end: bytes sent gather in `sent`, and bytes received are pushed in with
// `line.receive`. A test sets pointer and length, triggers a start task, moves time on where
// frames must pass, then reads the events, AMOUNT and RAM. The fixture leaves UARTE0 selected at 1
// Mbaud.
constexpr uint32_t kUarte = 0x40002000, kRam = 0x20000000;
constexpr uint32_t kStartRx = 0x000, kStopRx = 0x004, kStartTx = 0x008, kStopTx = 0x00C, kFlushRx = 0x02C,
                   kRxdRdy = 0x108, kEndRx = 0x110, kTxdRdy = 0x11C, kEndTx = 0x120, kError = 0x124, kRxto = 0x144,
                   kRxStarted = 0x14C, kTxStarted = 0x150, kTxStopped = 0x158, kShorts = 0x200, kInten = 0x300,
                   kIntenSet = 0x304, kErrorSrc = 0x480, kEnable = 0x500, kBaudrate = 0x524, kRxdPtr = 0x534,
                   kRxdMaxcnt = 0x538, kRxdAmount = 0x53C, kTxdPtr = 0x544, kTxdMaxcnt = 0x548, kTxdAmount = 0x54C,
                   kConfig = 0x56C;
constexpr uint32_t kUartTxd = 0x51C;
constexpr uint32_t kBaud1M = 0x10000000;
constexpr uint64_t kFrame = 640;  // 10 bits at 1 Mbaud, in 64 MHz cycles
constexpr unsigned kIrq = 2;

struct UarteTest : ::testing::Test {
    TestBoard board;
    // Taken from `board`, so it must be declared after it.
    SerialLine& line = board.chip.serial_line("UART0");
    std::string sent;

    UarteTest() {
        board.bus.map_memory("ram", kRam, 0x10000, true);
        line.on_transmit = [this](uint8_t byte) { sent += char(byte); };
        set(kBaudrate, kBaud1M);
        set(kEnable, 8);
    }
    uint32_t reg(uint32_t offset) { return board.read(kUarte + offset); }
    void set(uint32_t offset, uint32_t value) { board.write(kUarte + offset, value); }
    void poke(uint32_t addr, const std::string& bytes) {
        board.bus.load(addr, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    }
    std::string peek(uint32_t addr, size_t n) {
        std::string out(n, '\0');
        board.bus.peek(addr, reinterpret_cast<uint8_t*>(out.data()), n);
        return out;
    }
};

TEST_F(UarteTest, EnableSelectsTheRegisterSetAndTheConfigurationIsShared) {
    EXPECT_EQ(reg(kBaudrate), kBaud1M) << "written while both were disabled";
    set(kRxdPtr, kRam);
    EXPECT_EQ(reg(kRxdPtr), kRam);
    set(kEnable, 4);  // UART0
    EXPECT_EQ(reg(kEnable), 4u);
    EXPECT_EQ(reg(kBaudrate), kBaud1M);
    EXPECT_EQ(reg(kRxdPtr), 0u) << "UART0 has no RXD.PTR";
    set(kBaudrate, 0x01D60000);
    set(kEnable, 8);
    EXPECT_EQ(reg(kBaudrate), 0x01D60000u);
    EXPECT_EQ(reg(kRxdPtr), kRam) << "UARTE0 kept its own";
    // 64 MHz * 10 / 114746 is about 5577.5. The rate was written through UART0, so the frame
    // length follows the shared register whichever set wrote it.
    EXPECT_EQ(line.frame_cycles(), 5578u) << "10 bits at 0x01D60000 * 16 MHz / 2^32 = 114746 baud";
}

TEST_F(UarteTest, TransmitsTheBufferOneFramePerByteThenEndTx) {
    poke(kRam + 0x100, "hello");
    set(kTxdPtr, kRam + 0x100);
    set(kTxdMaxcnt, 5);
    set(kIntenSet, 1u << 8);  // ENDTX
    set(kStartTx, 1);
    EXPECT_EQ(reg(kTxStarted), 1u);
    // The first frame is already under way with 'h', but byte 1 has not been fetched yet, so 'e'
    // goes out as 'a'.
    poke(kRam + 0x101, "a");  // each byte is read from RAM as its frame starts
    board.run_for(kFrame);
    EXPECT_EQ(sent, "h");
    EXPECT_EQ(reg(kTxdRdy), 1u);
    EXPECT_EQ(reg(kEndTx), 0u);
    // One cycle short of the fifth frame's end at 3200: four bytes are out, and their TXDRDY
    // events leave the line low because only ENDTX is enabled.
    board.run_for(4 * kFrame - 1);
    EXPECT_EQ(sent, "hall");
    EXPECT_FALSE(board.irq.level[kIrq]);
    board.run_for(1);
    EXPECT_EQ(sent, "hallo");
    EXPECT_EQ(reg(kEndTx), 1u);
    EXPECT_EQ(reg(kTxdAmount), 5u);
    EXPECT_TRUE(board.irq.level[kIrq]);
    EXPECT_EQ(reg(kInten), 1u << 8);
    set(kInten, 0);
    EXPECT_EQ(reg(kInten), 0u);  // the read-back lands the write
    // ENDTX is still set; the line falls because its enable bit is gone.
    EXPECT_FALSE(board.irq.level[kIrq]);
}

TEST_F(UarteTest, StopTxEndsAfterTheByteInFlight) {
    poke(kRam, "abcdef");
    set(kTxdPtr, kRam);
    set(kTxdMaxcnt, 6);
    set(kStartTx, 1);
    // One and a half frames: 'a' is out and 'b' is half sent, so STOPTX lets 'b' finish and 'c'
    // does not start.
    board.run_for(kFrame + kFrame / 2);
    set(kStopTx, 1);
    board.run_for(10 * kFrame);
    EXPECT_EQ(sent, "ab");
    EXPECT_EQ(reg(kTxdAmount), 2u);
    EXPECT_EQ(reg(kEndTx), 1u);
    EXPECT_EQ(reg(kTxStopped), 1u);
}

TEST_F(UarteTest, ReceivesIntoBuffersInTurnWithEndRxStartRx) {
    set(kShorts, 1u << 5);  // ENDRX_STARTRX
    set(kRxdPtr, kRam);
    set(kRxdMaxcnt, 2);
    set(kStartRx, 1);
    EXPECT_TRUE(line.receiving());
    EXPECT_EQ(reg(kRxStarted), 1u);
    set(kRxStarted, 0);
    set(kRxdPtr, kRam + 0x10);  // the next buffer, written after RXSTARTED
    line.receive('a');
    EXPECT_EQ(reg(kRxdRdy), 1u);
    EXPECT_EQ(reg(kEndRx), 0u);
    line.receive('b');
    EXPECT_EQ(reg(kEndRx), 1u);
    EXPECT_EQ(reg(kRxdAmount), 2u);
    EXPECT_EQ(reg(kRxStarted), 1u) << "the short started the next buffer";
    line.receive('c');
    // The new pointer was written before 'a' arrived, yet 'a' and 'b' are in the old buffer: a
    // pointer counts only from the next start.
    EXPECT_EQ(peek(kRam, 2), "ab");
    EXPECT_EQ(peek(kRam + 0x10, 1), "c");
}

TEST_F(UarteTest, WithoutABufferFourBytesWaitAndAFifthOverruns) {
    set(kRxdPtr, kRam);
    set(kRxdMaxcnt, 1);
    set(kStartRx, 1);
    line.receive('x');
    EXPECT_EQ(reg(kEndRx), 1u) << "no short: the receiver listens on, with no buffer";
    for (char c : std::string("1234")) line.receive(uint8_t(c));
    EXPECT_EQ(reg(kError), 0u);
    line.receive('5');
    EXPECT_EQ(reg(kError), 1u);
    EXPECT_EQ(reg(kErrorSrc), 1u) << "OVERRUN";
    set(kErrorSrc, 1);
    EXPECT_EQ(reg(kErrorSrc), 0u);
    set(kRxdPtr, kRam + 0x20);
    set(kRxdMaxcnt, 8);
    set(kFlushRx, 1);
    // FLUSHRX moves the waiting bytes to the new buffer. The byte lost was '5': on overrun the
    // newest is dropped and the four older ones stay.
    EXPECT_EQ(reg(kRxdAmount), 4u);
    EXPECT_EQ(peek(kRam + 0x20, 4), "1234");
    set(kEndRx, 0);
    set(kFlushRx, 1);
    // ENDRX comes even with nothing to move, so AMOUNT alone does not tell new bytes from those of
    // the flush before.
    EXPECT_EQ(reg(kEndRx), 1u);
    EXPECT_EQ(reg(kRxdAmount), 4u) << "an empty FIFO leaves AMOUNT as it was";
}

TEST_F(UarteTest, StopRxEndsTheBufferThenTimesOut) {
    set(kRxdPtr, kRam);
    set(kRxdMaxcnt, 10);
    set(kStartRx, 1);
    line.receive('q');
    set(kStopRx, 1);
    EXPECT_FALSE(line.receiving());
    // The stop closes the buffer at once with 1 of its 10 bytes; RXTO follows within a frame.
    EXPECT_EQ(reg(kEndRx), 1u);
    EXPECT_EQ(reg(kRxdAmount), 1u);
    EXPECT_EQ(reg(kRxto), 0u);
    board.run_for(kFrame);
    EXPECT_EQ(reg(kRxto), 1u);
}

TEST_F(UarteTest, BuffersOutsideRamWarnAndEnd) {
    set(kTxdPtr, 0x00001000);  // flash
    set(kTxdMaxcnt, 3);
    set(kStartTx, 1);
    board.run_for(10 * kFrame);
    EXPECT_EQ(sent, "");
    // The transfer still ends, so a program waiting for ENDTX goes on; AMOUNT 0 tells that nothing
    // was sent, and the three bytes give one warning between them.
    EXPECT_EQ(reg(kEndTx), 1u);
    EXPECT_EQ(reg(kTxdAmount), 0u);
    ASSERT_EQ(board.warnings.size(), 1u);
    EXPECT_NE(board.warnings[0].find("not in RAM"), std::string::npos);
}

TEST_F(UarteTest, TheLegacyUartStillServesTheLineWhenSelected) {
    set(kEnable, 4);
    board.write(kUarte + 0x008, 1);  // STARTTX
    board.write(kUarte + kUartTxd, 'u');
    // One kFrame is enough because the rate the fixture wrote holds for UART0 too.
    board.run_for(kFrame);
    EXPECT_EQ(sent, "u");
}

}  // namespace
}  // namespace sim::test
