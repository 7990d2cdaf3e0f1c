/*
 * The panic report and its once-only guard. The guard lasts for the whole
 * process, so every panic is raised in a death-test child, which prints what
 * it wrote to standard output on standard error for the parent to match.
 */
#include "kernel_fixture.h"

#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

#include "assert.h"
#include "panic.h"

namespace {

/* Runs `body`, which must end in panic_arch. Exits 0 when interrupts were
 * masked at every halt. */
[[noreturn]] void report_panics(const std::function<void()> &body, int expected_halts = 1)
{
    fflush(stdout);
    dup2(STDERR_FILENO, STDOUT_FILENO);
    int halts = 0;
    bool masked = true;
    for (int i = 0; i < expected_halts; ++i) {
        try {
            arch_stub::primask = 0;
            body();
        } catch (const arch_stub::Halted &) {
            ++halts;
            masked = masked && arch_stub::primask_at_halt == 1;
        }
    }
    fflush(stdout);
    _exit(halts == expected_halts && masked ? 0 : 1);
}

const char report_nmi[] = "^\\*\\*\\* TARN kernel panic:\nNMI HANDLER\n\n\\*\\*\\* halted\\.\n\n$";
const char report_assert[] =
    "^0x[0-9a-f]+\n\\*\\*\\* TARN kernel panic:\nFAILED ASSERTION\\.\n\n\\*\\*\\* halted\\.\n\n$";

TEST(PanicDeathTest, AssertionReportStartsWithTheCallersAddress)
{
    EXPECT_EXIT(report_panics([] { core_panic(PANIC_ASSERT_FAIL, assert_crash_message); }),
                ::testing::ExitedWithCode(0), report_assert);
}

TEST(PanicDeathTest, OtherCausesPrintOnlyTheirMessage)
{
    EXPECT_EXIT(report_panics([] { core_panic(PANIC_NMI_HANDLER, "NMI HANDLER"); }),
                ::testing::ExitedWithCode(0), report_nmi);
    EXPECT_EXIT(report_panics([] { core_panic(PANIC_DUMMY_HANDLER, "NMI HANDLER"); }),
                ::testing::ExitedWithCode(0), report_nmi);
}

TEST(PanicDeathTest, LaterPanicsPrintNothingButStillHaltMasked)
{
    EXPECT_EXIT(report_panics([] { core_panic(PANIC_NMI_HANDLER, "NMI HANDLER"); }, 3),
                ::testing::ExitedWithCode(0), report_nmi);
}

TEST(PanicDeathTest, AssertMacroPanicsOnlyOnFalse)
{
    EXPECT_EXIT(report_panics([] {
                    int evaluated = 0;
                    assert(++evaluated == 1);
                    assert(evaluated == 2);
                }),
                ::testing::ExitedWithCode(0), report_assert);
}

using ThreadAddToListDeathTest = KernelTest;

TEST_F(ThreadAddToListDeathTest, ThreadStillOnARunQueueEndsInTheAssertionReport)
{
    const kernel_pid_t pid = create(7);
    list_node_t list{nullptr};
    EXPECT_EXIT(report_panics([&] { thread_add_to_list(&list, thread_of(pid)); }),
                ::testing::ExitedWithCode(0), report_assert);
}

}
