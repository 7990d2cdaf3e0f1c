// UART0: character timing from BAUDRATE, the transmitter's one-byte rule,
// the 6-byte receive FIFO with its overrun, RXTO, and the interrupt line.
#include "nrf52_test_board.h"

#include <gtest/gtest.h>

namespace sim::test {
namespace {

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
        set(Uart::kConfig, 0);
        set(Uart::kPselTxd, 6);
        set(Uart::kPselRxd, 8);
        set(Uart::kPselRts, 0xFFFFFFFF);
        set(Uart::kPselCts, 0xFFFFFFFF);
        set(Uart::kBaudrate, baudrate);
        set(Uart::kEnable, Uart::kEnableUart);
        set(Uart::kTasksStartTx, 1);
        set(Uart::kTasksStartRx, 1);
        set(EventLines::kIntenSet, 1u << Uart::kRxdRdy);
    }
    bool line() const { return board.irq.level[Nrf52832::kUart0Irq]; }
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
        set(Uart::kConfig, r.config);
        ASSERT_EQ(uart().frame_cycles(), r.frame);
        uint64_t start = board.events.now();
        set(Uart::kTxd, 'A');
        board.run_for(r.frame - 1);
        EXPECT_EQ(reg(Uart::kEventsTxdRdy), 0u);
        EXPECT_TRUE(sent.empty()) << "a byte reaches the host only when it has left";
        EXPECT_TRUE(board.chip.busy());
        board.run_for(1);
        EXPECT_EQ(reg(Uart::kEventsTxdRdy), 1u);
        ASSERT_EQ(sent, std::vector<uint8_t>{'A'});
        EXPECT_EQ(sent_at[0], start + r.frame);
        EXPECT_FALSE(board.chip.busy());
        set(Uart::kEventsTxdRdy, 0);
        sent.clear();
        sent_at.clear();
    }
}

TEST_F(UartTest, TxdIgnoredBeforeStartTxAndWhileSending) {
    set(Uart::kBaudrate, kBaud115200);
    set(Uart::kEnable, Uart::kEnableUart);
    set(Uart::kTxd, 'x');  // not started
    board.run_for(100000);
    EXPECT_TRUE(sent.empty());
    set(Uart::kTasksStartTx, 1);
    set(Uart::kTxd, 'a');
    board.run_for(10);
    set(Uart::kTxd, 'b');  // the first byte is still leaving
    board.run_for(100000);
    EXPECT_EQ(sent, std::vector<uint8_t>{'a'});
    EXPECT_EQ(board.warnings.size(), 2u);
}

TEST_F(UartTest, StopTxFinishesTheByteDisableAbandonsIt) {
    init(kBaud115200);
    set(Uart::kTxd, 'a');
    set(Uart::kTasksStopTx, 1);
    board.run_for(10000);
    EXPECT_EQ(sent, std::vector<uint8_t>{'a'});
    set(Uart::kTasksStartTx, 1);
    set(Uart::kTxd, 'b');
    set(Uart::kEnable, 0);
    EXPECT_FALSE(board.chip.busy());
    board.run_for(10000);
    EXPECT_EQ(sent, std::vector<uint8_t>{'a'});
    EXPECT_EQ(reg(Uart::kEventsTxdRdy), 1u);  // only from 'a'
}

// What isr_uart0 does for one entry: clear the event, then read RXD.
uint8_t take_byte(UartTest& t) {
    t.set(Uart::kEventsRxdRdy, 0);
    return t.reg(Uart::kRxd) & 0xFF;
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
    EXPECT_EQ(reg(Uart::kEventsRxdRdy), 0u);
    EXPECT_EQ(reg(Uart::kRxd), '3') << "an empty FIFO returns the last value";
    set(EventLines::kIntenClr, 1u << Uart::kRxdRdy);
    uart().receive('4');
    EXPECT_FALSE(line());
    EXPECT_EQ(reg(Uart::kEventsRxdRdy), 1u);
}

TEST_F(UartTest, OverrunDropsTheOldestByte) {
    init(kBaud115200);
    for (uint8_t b = 1; b <= Uart::kRxFifoDepth; ++b) uart().receive(b);
    EXPECT_EQ(reg(Uart::kErrorSrc), 0u);
    EXPECT_EQ(reg(Uart::kEventsError), 0u);
    uart().receive(7);
    EXPECT_EQ(reg(Uart::kErrorSrc), Uart::kErrorOverrun);
    EXPECT_EQ(reg(Uart::kEventsError), 1u);
    for (uint8_t b = 2; b <= 7; ++b) EXPECT_EQ(take_byte(*this), b);
    set(Uart::kErrorSrc, Uart::kErrorOverrun);  // write 1 to clear
    EXPECT_EQ(reg(Uart::kErrorSrc), 0u);
}

TEST_F(UartTest, ReceiverStates) {
    set(Uart::kEnable, Uart::kEnableUart);
    uart().receive('a');  // not started: lost
    EXPECT_EQ(reg(Uart::kEventsRxdRdy), 0u);
    int starts = 0;
    uart().on_receiver_started = [&] { ++starts; };
    set(Uart::kTasksStartRx, 1);
    set(Uart::kTasksStartRx, 1);
    EXPECT_EQ(starts, 1);
    EXPECT_TRUE(uart().receiving());
    set(Uart::kTasksStopRx, 1);
    EXPECT_FALSE(uart().receiving());
    board.run_for(*uart().frame_cycles() - 1);
    EXPECT_EQ(reg(Uart::kEventsRxto), 0u);
    board.run_for(1);
    EXPECT_EQ(reg(Uart::kEventsRxto), 1u);
    // Tasks on a disabled UART do nothing.
    set(Uart::kEnable, 0);
    set(Uart::kTasksStartRx, 1);
    EXPECT_FALSE(uart().receiving());
    EXPECT_EQ(starts, 1);
}

TEST_F(UartTest, ErrorInterruptWhenEnabled) {
    init(kBaud115200);
    set(EventLines::kIntenClr, 0xFFFFFFFF);
    set(EventLines::kIntenSet, 1u << Uart::kError);
    for (int i = 0; i < 6; ++i) uart().receive('x');
    EXPECT_FALSE(line());
    uart().receive('y');
    EXPECT_TRUE(line());
}

}  // namespace
}  // namespace sim::test
