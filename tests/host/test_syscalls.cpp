/*
 * The hooks beneath the C library: the heap break and its bounds, the
 * console I/O hooks and the file-control hooks that fail.
 */
#include "kernel_fixture.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include <reent.h>

#include "uart_stdio.h"

extern "C" {
// Declared as arrays so that the names themselves give the addresses of the heap's two bounds.
extern char _sheap[];
extern char _eheap[];
// The current break, which the tests read directly and reset themselves.
extern char *heap_top;
void newlib_init_hook(void); /* the hook the C library's start-up calls _init */
}

namespace {

// An arbitrary value that differs from the errors expected here, so a hook that leaves errno alone
// can be told from one that writes it.
constexpr int untouched_errno = 12345;

class SyscallsTest : public KernelTest {
  protected:
    void SetUp() override
    {
        KernelTest::SetUp();
        // The break is global and would carry over from one test to the next, so each starts again
        // 4 bytes into the heap.
        heap_top = _sheap + 4;
        reent_._errno = untouched_errno;
    }

    /* The break after moving it by `incr`, or null on failure. */
    char *sbrk(std::ptrdiff_t incr)
    {
        // A successful call returns the break from before the move, and failure is the pointer
        // value -1, mapped here to null. The mask check runs for both outcomes.
        void *res = _sbrk_r(&reent_, incr);
        EXPECT_EQ(arch_stub::primask, 0u) << "the mask is given back";
        return res == reinterpret_cast<void *>(-1) ? nullptr : static_cast<char *>(res);
    }

    struct _reent reent_ {};
};

TEST_F(SyscallsTest, ZeroIncrementReportsTheBreakAndChangesNothing)
{
    EXPECT_EQ(sbrk(0), _sheap + 4);
    EXPECT_EQ(heap_top, _sheap + 4);
    EXPECT_EQ(reent_._errno, untouched_errno);
}

TEST_F(SyscallsTest, GrowingReturnsTheOldBreakUpToTheEndOfTheHeap)
{
    EXPECT_EQ(sbrk(16), _sheap + 4) << "the first block starts 4 bytes into the heap";
    EXPECT_EQ(heap_top, _sheap + 20);
    EXPECT_GT(arch_stub::mask_count, 0u);

    // The increment is exactly what remains, the end minus the break at offset 20, so the upper
    // bound is inclusive. One more byte then fails and leaves the break in place.
    EXPECT_EQ(sbrk(_eheap - heap_top), _sheap + 20);
    EXPECT_EQ(heap_top, _eheap) << "the break may reach the end itself";
    EXPECT_EQ(reent_._errno, untouched_errno);

    EXPECT_EQ(sbrk(1), nullptr);
    EXPECT_EQ(reent_._errno, ENOMEM);
    EXPECT_EQ(heap_top, _eheap);
}

TEST_F(SyscallsTest, ShrinkingStopsAtTheStartOfTheHeap)
{
    // From offset 4, moving back by 4 reaches the start exactly, which is allowed; one byte
    // further is not.
    EXPECT_EQ(sbrk(-4), _sheap + 4);
    EXPECT_EQ(heap_top, _sheap);
    EXPECT_EQ(sbrk(-1), nullptr);
    EXPECT_EQ(reent_._errno, ENOMEM);
    EXPECT_EQ(heap_top, _sheap);
}

TEST_F(SyscallsTest, IncrementsThatWrapTheAddressSpaceFail)
{
    const auto top = reinterpret_cast<uintptr_t>(heap_top);
    for (const std::ptrdiff_t incr :
         {-static_cast<std::ptrdiff_t>(top) - 1, PTRDIFF_MAX, PTRDIFF_MIN}) {
        reent_._errno = untouched_errno;
        EXPECT_EQ(sbrk(incr), nullptr) << incr;
        EXPECT_EQ(reent_._errno, ENOMEM) << incr;
        EXPECT_EQ(heap_top, _sheap + 4) << incr;
    }
}

TEST_F(SyscallsTest, IsattyAnswersForTheThreeStandardDescriptorsAndClearsErrno)
{
    const struct {
        int fd;
        int tty;
    } cases[] = {{0, 1}, {1, 1}, {2, 1}, {3, 0}, {-1, 0}, {INT32_MIN, 0}};
    for (const auto &c : cases) {
        reent_._errno = untouched_errno;
        EXPECT_EQ(_isatty_r(&reent_, c.fd), c.tty) << c.fd;
        // Errno becomes 0 even for descriptors that are not terminals, so an answer of 0 comes
        // without an error code.
        EXPECT_EQ(reent_._errno, 0) << c.fd;
    }
}

TEST_F(SyscallsTest, FileControlFailsWithEnodev)
{
    struct stat st;
    // The fill pattern makes any write to the record show up in the comparison with its copy.
    std::memset(&st, 0xAB, sizeof(st));
    struct stat before = st;

    EXPECT_EQ(_fstat_r(&reent_, 1, &st), -1);
    EXPECT_EQ(reent_._errno, ENODEV);
    EXPECT_EQ(std::memcmp(&st, &before, sizeof(st)), 0) << "the record is not written";

    reent_._errno = untouched_errno;
    EXPECT_EQ(_close_r(&reent_, 0), -1);
    EXPECT_EQ(reent_._errno, ENODEV);

    reent_._errno = untouched_errno;
    EXPECT_EQ(_lseek_r(&reent_, 1, 10, SEEK_SET), -1);
    EXPECT_EQ(reent_._errno, ENODEV);
}

TEST_F(SyscallsTest, EveryDescriptorWritesToTheConsole)
{
    EXPECT_EQ(_write_r(&reent_, 1, "one\n", 4), 4);
    EXPECT_EQ(_write_r(&reent_, 2, "two\n", 4), 4);
    // Descriptor 7 was not opened by anyone, yet its text joins the same output in call order and
    // the full length is returned.
    EXPECT_EQ(_write_r(&reent_, 7, "seven\n", 6), 6);
    EXPECT_EQ(arch_stub::uart_output, "one\ntwo\nseven\n");
    EXPECT_EQ(reent_._errno, untouched_errno);
}

TEST_F(SyscallsTest, ReadTakesWaitingConsoleInputWhateverTheDescriptor)
{
    // Received characters arrive in interrupt context and wait in a buffer until a thread reads
    // them.
    arch_stub::interrupt([] {
        uart_stdio_rx_cb(nullptr, 'o');
        uart_stdio_rx_cb(nullptr, 'k');
    });
    // Zero-filled so that the two bytes read are followed by a terminator for the string
    // comparison.
    char buf[8] = {};
    // The read returns the 2 characters waiting and does not hold out for the 8 requested.
    EXPECT_EQ(_read_r(&reent_, 5, buf, sizeof(buf)), 2);
    EXPECT_STREQ(buf, "ok");
    EXPECT_EQ(reent_._errno, untouched_errno);
}

TEST_F(SyscallsTest, InitHookOpensTheConsole)
{
    newlib_init_hook();
    EXPECT_EQ(arch_stub::uart_baudrate, static_cast<uint32_t>(UART_STDIO_BAUDRATE));
    // Registering the receive callback is what lets console input reach the read hook.
    EXPECT_EQ(arch_stub::uart_rx_cb, &uart_stdio_rx_cb);
}

}
