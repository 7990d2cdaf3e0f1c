/*
 * Standard I/O on the console: buffered reception, the reader's sleep on the
 * receive mutex and every way a received byte can meet it, and output.
 */
#include "kernel_fixture.h"

#include <string>

#include "uart_stdio.h"

namespace {

constexpr int rx_bufsize = UART_STDIO_RX_BUFSIZE;

/* A byte received by the UART interrupt. */
void receive(char c)
{
    arch_stub::interrupt([c] { uart_stdio_rx_cb(nullptr, static_cast<uint8_t>(c)); });
}

void receive(const std::string &bytes)
{
    for (const char c : bytes) {
        receive(c);
    }
}

class UartStdioTest : public KernelTest {
  protected:
    /* The reader runs; the idle thread is there to take over while it sleeps. */
    void SetUp() override
    {
        KernelTest::SetUp();
        drain();
        idle_ = create(THREAD_PRIORITY_IDLE);
        reader_ = create(THREAD_PRIORITY_MAIN);
        start();
    }

    /* The service's state is private and lives on: back to empty and
     * unlocked. One more byte unlocks the mutex whatever it held (no test
     * leaves a reader waiting), and a read takes everything. */
    void TearDown() override
    {
        drain();
        KernelTest::TearDown();
    }

    static void drain()
    {
        uart_stdio_rx_cb(nullptr, 0);
        char sink[rx_bufsize];
        uart_stdio_read(sink, rx_bufsize);
    }

    std::string read(int count)
    {
        std::string out(static_cast<std::size_t>(count > 0 ? count : 0) + 8, '\0');
        const int got = uart_stdio_read(out.data(), count);
        EXPECT_GE(got, 0);
        out.resize(static_cast<std::size_t>(got));
        return out;
    }

    /* Counts the reader's sleeps; each one ends with `bytes` received. */
    void while_asleep_receive(const std::string &bytes)
    {
        arch_stub::after_switch = [this, bytes] {
            if (sched_active_pid == idle_ && thread_of(reader_)->status == STATUS_MUTEX_BLOCKED) {
                ++sleeps_;
                receive(bytes);
            }
        };
    }

    kernel_pid_t idle_ = 0;
    kernel_pid_t reader_ = 0;
    int sleeps_ = 0;
};

TEST_F(UartStdioTest, WaitingBytesAreReturnedAtOnceWithoutTheMutex)
{
    receive("abc");
    const unsigned int masks = arch_stub::mask_count;
    EXPECT_EQ(read(10), "abc");
    EXPECT_EQ(arch_stub::mask_count, masks) << "neither lock nor sleep";
    EXPECT_EQ(sched_active_pid, reader_);
}

TEST_F(UartStdioTest, FirstReadPassesTheLockOnceThenSleepsUntilAByteArrives)
{
    while_asleep_receive("x");
    EXPECT_EQ(read(10), "x");
    EXPECT_EQ(sleeps_, 1);
    EXPECT_EQ(sched_active_pid, reader_);
    EXPECT_EQ(thread_of(reader_)->status, STATUS_RUNNING);
}

TEST_F(UartStdioTest, SleepingReaderGetsTheBytesReceivedByTheTimeItRuns)
{
    while_asleep_receive("hello");
    EXPECT_EQ(read(3), "hel");
    EXPECT_EQ(read(10), "lo");
    EXPECT_EQ(sleeps_, 1);
}

TEST_F(UartStdioTest, OverflowKeepsTheFirst64BytesInOrderAndDropsTheRest)
{
    std::string sent;
    for (int i = 0; i < 100; ++i) {
        sent.push_back(static_cast<char>('0' + i % 64));
    }
    receive(sent);
    EXPECT_EQ(read(100), sent.substr(0, rx_bufsize));
    receive("z");
    EXPECT_EQ(read(100), "z") << "the 36 bytes beyond the buffer are gone";
}

/* ps names console input as what a reader asleep in uart_stdio_read waits
 * for, and only for that reader. */
TEST_F(UartStdioTest, ReaderWaitsOnlyWhileAsleepInRead)
{
    int asleep = -1, idle_waits = -1;
    arch_stub::after_switch = [&] {
        if (sched_active_pid == idle_ && thread_of(reader_)->status == STATUS_MUTEX_BLOCKED &&
            asleep < 0) {
            asleep = uart_stdio_reader_waits(reader_);
            idle_waits = uart_stdio_reader_waits(idle_);
            receive("r");
        }
    };
    EXPECT_EQ(uart_stdio_reader_waits(reader_), 0);
    EXPECT_EQ(read(10), "r");
    EXPECT_EQ(asleep, 1);
    EXPECT_EQ(idle_waits, 0);
    EXPECT_EQ(uart_stdio_reader_waits(reader_), 0) << "awake again";
}

/* The console's unread bytes go, oldest first, to the callback that takes
 * the UART over; another callback's backlog is none of the service's. */
TEST_F(UartStdioTest, BacklogHandsTheUnreadBytesOverInOrderOnlyForItsOwnCallback)
{
    receive("abc");
    const uart_rx_cb_t other = [](void *, uint8_t) {};
    uint8_t byte = 0;
    EXPECT_EQ(uart_rx_backlog(UART_STDIO_DEV, other, &byte), 0);
    EXPECT_EQ(uart_rx_backlog(UART_DEV(1), uart_stdio_rx_cb, &byte), 0);
    std::string handed;
    while (uart_rx_backlog(UART_STDIO_DEV, uart_stdio_rx_cb, &byte) != 0) {
        handed.push_back(static_cast<char>(byte));
    }
    EXPECT_EQ(handed, "abc");
    receive("d");
    EXPECT_EQ(read(10), "d") << "nothing handed over is read again";
}

/* A byte arrives between the reader's empty test and its lock, with the
 * mutex unlocked (first read) or locked (the reader has slept before). */
TEST_F(UartStdioTest, ByteArrivingBeforeTheLockIsNotLost)
{
    for (const bool slept_before : {false, true}) {
        if (slept_before) {
            while_asleep_receive("a");
            ASSERT_EQ(read(1), "a");
            arch_stub::after_switch = nullptr;
        }
        const int sleeps_before = sleeps_;
        arch_stub::before_next_mask = [] { receive('b'); };
        while_asleep_receive("c");
        EXPECT_EQ(read(10), "b") << slept_before;
        EXPECT_EQ(sleeps_, sleeps_before) << "the lock succeeds at once, " << slept_before;
        EXPECT_FALSE(arch_stub::before_next_mask) << "the byte came in the window";
        arch_stub::after_switch = nullptr;
        drain();
    }
}

TEST_F(UartStdioTest, NonPositiveCountReturnsZeroAtOnce)
{
    receive("q");
    const unsigned int masks = arch_stub::mask_count;
    for (const int count : {0, -1}) {
        char c = '#';
        EXPECT_EQ(uart_stdio_read(&c, count), 0);
        EXPECT_EQ(c, '#');
    }
    EXPECT_EQ(arch_stub::mask_count, masks) << "neither lock nor sleep";
    EXPECT_EQ(read(1), "q") << "the waiting byte stays";
}

TEST_F(UartStdioTest, WriteSendsAllBytesAndReturnsTheirCount)
{
    EXPECT_EQ(uart_stdio_write("", 0), 0);
    EXPECT_EQ(arch_stub::uart_output, "");
    EXPECT_EQ(uart_stdio_write("ab\ncd", 5), 5);
    EXPECT_EQ(arch_stub::uart_output, "ab\ncd");
}

TEST_F(UartStdioTest, InitOpensTheConsoleUart)
{
    uart_stdio_init();
    EXPECT_EQ(arch_stub::uart_dev, UART_DEV(0));
    EXPECT_EQ(arch_stub::uart_baudrate, 115200u);
    EXPECT_EQ(arch_stub::uart_rx_cb, &uart_stdio_rx_cb);
    EXPECT_EQ(arch_stub::uart_rx_arg, nullptr);
}

}
