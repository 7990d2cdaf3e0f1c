// UART0: character timing from BAUDRATE, the transmitter's one-byte rule,
// the 6-byte receive FIFO with its overrun, RXTO, and the interrupt line.
#include "nrf52_test_board.h"

#include <gtest/gtest.h>

namespace sim::test {
namespace {

// Register offsets as the datasheet numbers them, not the
// model's own constants, so that a wrong offset in the model shows here.
constexpr uint32_t TASKS_STARTRX = 0x000, TASKS_STOPRX = 0x004, TASKS_STARTTX = 0x008, TASKS_STOPTX = 0x00C,
                   EVENTS_RXDRDY = 0x108, EVENTS_TXDRDY = 0x11C, EVENTS_ERROR = 0x124, EVENTS_RXTO = 0x144,
                   INTENSET = 0x304, INTENCLR = 0x308, ERRORSRC = 0x480, ENABLE = 0x500, PSELRTS = 0x508,
                   PSELTXD = 0x50C, PSELCTS = 0x510, PSELRXD = 0x514, RXD = 0x518, TXD = 0x51C, BAUDRATE = 0x524,
                   CONFIG = 0x56C;
// Values and bits from the same tables: ENABLE's value for the UART, the
// OVERRUN bit of ERRORSRC, the INTEN bits of RXDRDY and ERROR, the FIFO depth.
constexpr uint32_t ENABLE_UART = 4, ERRORSRC_OVERRUN = 1u << 0;
constexpr unsigned INTEN_RXDRDY = 2, INTEN_ERROR = 9, RX_FIFO_DEPTH = 6;

constexpr uint32_t kBase = 0x40002000;
constexpr uint32_t kBaud115200 = 0x01D7E000, kBaud9600 = 0x00275000;

struct UartTest : ::testing::Test {
    TestBoard board;
    std::vector<uint8_t> sent;
    std::vector<uint64_t> sent_at;

    UartTest() {
        board.chip.uart().on_transmit = [this](uint8_t byte) {
            sent.push_back(byte);
            sent_at.push_back(board.events.now());
        };
    }
    uint32_t reg(uint32_t offset) { return board.read(kBase + offset); }
    void set(uint32_t offset, uint32_t value) { board.write(kBase + offset, value); }
    Uart& uart() { return board.chip.uart(); }

    // uart_init's register sequence.
    void init(uint32_t baudrate) {
        set(CONFIG, 0);
        set(PSELTXD, 6);
        set(PSELRXD, 8);
        set(PSELRTS, 0xFFFFFFFF);
        set(PSELCTS, 0xFFFFFFFF);
        set(BAUDRATE, baudrate);
        set(ENABLE, ENABLE_UART);
        set(TASKS_STARTTX, 1);
        set(TASKS_STARTRX, 1);
        set(INTENSET, 1u << INTEN_RXDRDY);
    }
    bool line() const { return board.irq.level[2]; }
};

TEST_F(UartTest, TxdrdyOneFrameAfterTheWrite) {
    const struct {
        uint32_t baudrate, config;
        uint64_t frame;
    } rates[] = {
        {kBaud115200, 0, 5555},         // 10 bits at 115203 baud
        {kBaud115200, 0x7 << 1, 6111},  // with parity: 11 bits
        {kBaud9600, 0, 66682},          // 10 bits at 9598 baud
    };
    for (const auto& r : rates) {
        init(r.baudrate);
        set(CONFIG, r.config);
        ASSERT_EQ(uart().frame_cycles(), r.frame);
        uint64_t start = board.events.now();
        set(TXD, 'A');
        board.run_for(r.frame - 1);
        EXPECT_EQ(reg(EVENTS_TXDRDY), 0u);
        EXPECT_TRUE(sent.empty()) << "a byte reaches the host only when it has left";
        EXPECT_TRUE(board.chip.busy());
        board.run_for(1);
        EXPECT_EQ(reg(EVENTS_TXDRDY), 1u);
        ASSERT_EQ(sent, std::vector<uint8_t>{'A'});
        EXPECT_EQ(sent_at[0], start + r.frame);
        EXPECT_FALSE(board.chip.busy());
        set(EVENTS_TXDRDY, 0);
        sent.clear();
        sent_at.clear();
    }
}

TEST_F(UartTest, TxdIgnoredBeforeStartTxAndWhileSending) {
    set(BAUDRATE, kBaud115200);
    set(ENABLE, ENABLE_UART);
    set(TXD, 'x');  // not started
    board.run_for(100000);
    EXPECT_TRUE(sent.empty());
    set(TASKS_STARTTX, 1);
    set(TXD, 'a');
    board.run_for(10);
    set(TXD, 'b');  // the first byte is still leaving
    board.run_for(100000);
    EXPECT_EQ(sent, std::vector<uint8_t>{'a'});
    EXPECT_EQ(board.warnings.size(), 2u);
}

TEST_F(UartTest, StopTxFinishesTheByteDisableAbandonsIt) {
    init(kBaud115200);
    set(TXD, 'a');
    set(TASKS_STOPTX, 1);
    board.run_for(10000);
    EXPECT_EQ(sent, std::vector<uint8_t>{'a'});
    set(TASKS_STARTTX, 1);
    set(TXD, 'b');
    set(ENABLE, 0);
    EXPECT_FALSE(board.chip.busy());
    board.run_for(10000);
    EXPECT_EQ(sent, std::vector<uint8_t>{'a'});
    EXPECT_EQ(reg(EVENTS_TXDRDY), 1u);  // only from 'a'
}

// What isr_uart0 does for one entry: clear the event, then read RXD.
uint8_t take_byte(UartTest& t) {
    t.set(EVENTS_RXDRDY, 0);
    return t.reg(RXD) & 0xFF;
}

TEST_F(UartTest, RxFifoRefiresRxdrdyWhileBytesRemain) {
    init(kBaud115200);
    EXPECT_FALSE(line());
    for (uint8_t b : {'1', '2', '3'}) uart().receive(b);
    EXPECT_TRUE(line());
    EXPECT_EQ(take_byte(*this), '1');
    EXPECT_TRUE(line()) << "RXDRDY again: two bytes remain";
    EXPECT_EQ(take_byte(*this), '2');
    EXPECT_EQ(take_byte(*this), '3');
    EXPECT_FALSE(line());
    EXPECT_EQ(reg(EVENTS_RXDRDY), 0u);
    EXPECT_EQ(reg(RXD), '3') << "an empty FIFO returns the last value";
    set(INTENCLR, 1u << INTEN_RXDRDY);
    uart().receive('4');
    EXPECT_FALSE(line());
    EXPECT_EQ(reg(EVENTS_RXDRDY), 1u);
}

// nRF52832 datasheet, UART reception: RXDRDY is generated when
// a byte is moved into RXD, not when it arrives in the FIFO. Bytes arriving
// behind an unread RXD raise nothing; each read of RXD that brings the next
// byte in raises it again.
TEST_F(UartTest, RxdrdyWhenAByteMovesIntoRxd) {
    init(kBaud115200);
    set(INTENCLR, 1u << INTEN_RXDRDY);
    uart().receive('a');
    EXPECT_EQ(reg(EVENTS_RXDRDY), 1u) << "into an empty RXD at once";
    set(EVENTS_RXDRDY, 0);
    uart().receive('b');
    uart().receive('c');
    EXPECT_EQ(reg(EVENTS_RXDRDY), 0u) << "behind an unread RXD";
    EXPECT_EQ(reg(RXD), 'a');
    EXPECT_EQ(reg(EVENTS_RXDRDY), 1u) << "the read moved 'b' into RXD";
    set(EVENTS_RXDRDY, 0);
    EXPECT_EQ(reg(RXD), 'b');
    EXPECT_EQ(reg(EVENTS_RXDRDY), 1u);
    set(EVENTS_RXDRDY, 0);
    EXPECT_EQ(reg(RXD), 'c');
    EXPECT_EQ(reg(EVENTS_RXDRDY), 0u) << "nothing left to move in";
}

TEST_F(UartTest, OverrunDropsTheOldestByte) {
    init(kBaud115200);
    for (uint8_t b = 1; b <= RX_FIFO_DEPTH; ++b) uart().receive(b);
    EXPECT_EQ(reg(ERRORSRC), 0u);
    EXPECT_EQ(reg(EVENTS_ERROR), 0u);
    uart().receive(7);
    EXPECT_EQ(reg(ERRORSRC), ERRORSRC_OVERRUN);
    EXPECT_EQ(reg(EVENTS_ERROR), 1u);
    for (uint8_t b = 2; b <= 7; ++b) EXPECT_EQ(take_byte(*this), b);
    set(ERRORSRC, ERRORSRC_OVERRUN);  // write 1 to clear
    EXPECT_EQ(reg(ERRORSRC), 0u);
}

TEST_F(UartTest, ReceiverStates) {
    set(ENABLE, ENABLE_UART);
    uart().receive('a');  // not started: lost
    EXPECT_EQ(reg(EVENTS_RXDRDY), 0u);
    int starts = 0;
    uart().on_receiver_started = [&] { ++starts; };
    set(TASKS_STARTRX, 1);
    set(TASKS_STARTRX, 1);
    EXPECT_EQ(starts, 1);
    EXPECT_TRUE(uart().receiving());
    set(TASKS_STOPRX, 1);
    EXPECT_FALSE(uart().receiving());
    board.run_for(*uart().frame_cycles() - 1);
    EXPECT_EQ(reg(EVENTS_RXTO), 0u);
    board.run_for(1);
    EXPECT_EQ(reg(EVENTS_RXTO), 1u);
    // Tasks on a disabled UART do nothing.
    set(ENABLE, 0);
    set(TASKS_STARTRX, 1);
    EXPECT_FALSE(uart().receiving());
    EXPECT_EQ(starts, 1);
}

TEST_F(UartTest, ErrorInterruptWhenEnabled) {
    init(kBaud115200);
    set(INTENCLR, 0xFFFFFFFF);
    set(INTENSET, 1u << INTEN_ERROR);
    for (int i = 0; i < 6; ++i) uart().receive('x');
    EXPECT_FALSE(line());
    uart().receive('y');
    EXPECT_TRUE(line());
}

}  // namespace
}  // namespace sim::test
