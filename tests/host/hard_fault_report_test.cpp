/*
 * The hard-fault report's text, built from the Cortex-M port for the host:
 * the parts the target cannot show (the MMFAR line and its order after
 * BFAR), the corrupted-stack shape, and the edges of the shortfall line.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <string>

#include "hard_fault_report.h"

namespace {

constexpr uint32_t kBfarValid = 1U << 15;
constexpr uint32_t kMmarValid = 1U << 7;

/* r0-r3, r12, lr, pc and xPSR as the processor stacks them. */
constexpr uint32_t kFrame[8] = {0x20010000, 0x11111111, 0x00000002, 0xfffffffe,
                                0xcccccccc, 0x0001f2a9, 0x0001f2b4, 0x01000200};

constexpr const char kContext[] =
    "\nContext before hardfault:\n"
    "   r0: 0x20010000\n   r1: 0x11111111\n   r2: 0x00000002\n   r3: 0xfffffffe\n"
    "  r12: 0xcccccccc\n   lr: 0x0001f2a9\n   pc: 0x0001f2b4\n  psr: 0x01000200\n\n";

constexpr const char kGdb[] = "Attempting to reconstruct state for debugging...\n"
                              "In GDB:\n  set $pc=0x1f2b4\n  frame 0\n  bt\n";

/* "FSR/FAR:" to the EXC_RET line for registers(), CFSR printed as `cfsr`. */
std::string fsr_lines(const std::string &cfsr, const std::string &address_lines)
{
    return "FSR/FAR:\n CFSR: " + cfsr +
           "\n HFSR: 0x40000000\n DFSR: 0x00000002\n"
           " AFSR: 0x00000000\n" +
           address_lines + "Misc\nEXC_RET: 0xfffffffd\n";
}

/* BFAR 0xb0000004 and MMFAR 0xa0000008, shown only as CFSR allows. */
fault_registers_t registers(uint32_t cfsr)
{
    return fault_registers_t{cfsr, 0x40000000, 0x00000002, 0, 0xb0000004, 0xa0000008};
}

std::string report(const fault_registers_t &fsr, const uint32_t *frame, fault_frame_t frame_state,
                   bool canary_intact, const fault_thread_t *overflowed = nullptr)
{
    testing::internal::CaptureStdout();
    hard_fault_print_report(&fsr, frame, frame_state, 0xfffffffd, canary_intact, overflowed);
    fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

struct AddressLinesCase {
    const char *name;
    uint32_t cfsr;
    const char *cfsr_text;
    const char *address_lines;
};

class AddressLines : public testing::TestWithParam<AddressLinesCase> {};

TEST_P(AddressLines, FollowTheValidBitsBfarFirst)
{
    const AddressLinesCase &c = GetParam();
    EXPECT_EQ(report(registers(c.cfsr), kFrame, FAULT_FRAME_READ, true),
              kContext + fsr_lines(c.cfsr_text, c.address_lines) + kGdb);
}

INSTANTIATE_TEST_SUITE_P(
    Cfsr, AddressLines,
    testing::Values(
        AddressLinesCase{"neither", 0x00010000, "0x00010000", ""},
        AddressLinesCase{"bfar", kBfarValid | 0x200, "0x00008200", " BFAR: 0xb0000004\n"},
        AddressLinesCase{"mmfar", kMmarValid | 0x2, "0x00000082", "MMFAR: 0xa0000008\n"},
        AddressLinesCase{"both", kBfarValid | kMmarValid, "0x00008080",
                         " BFAR: 0xb0000004\nMMFAR: 0xa0000008\n"}),
    [](const testing::TestParamInfo<AddressLinesCase> &info) { return info.param.name; });

TEST(HardFaultReport, BrokenCanaryComesFirst)
{
    EXPECT_EQ(report(registers(0), kFrame, FAULT_FRAME_READ, false),
              "\nISR stack overflowed\n" + (kContext + fsr_lines("0x00000000", "")) + kGdb);
}

/* The frame may lie anywhere: a null one shows it is not read. */
TEST(HardFaultReport, CorruptedStackReadsNoFrameAndLeavesOutTheContext)
{
    EXPECT_EQ(report(registers(kBfarValid | kMmarValid), nullptr, FAULT_FRAME_SP_CORRUPTED, false),
              "\nISR stack overflowed\n"
              "Stack pointer corrupted, reset to top of stack\n" +
                  fsr_lines("0x00008080", " BFAR: 0xb0000004\nMMFAR: 0xa0000008\n"));
}

/* A core without the fault registers: the report goes from the context
 * straight to "Misc". */
TEST(HardFaultReport, NoFaultRegistersLeaveOutTheirLines)
{
    testing::internal::CaptureStdout();
    hard_fault_print_report(nullptr, kFrame, FAULT_FRAME_READ, 0xfffffffd, true, nullptr);
    fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              kContext + std::string("Misc\nEXC_RET: 0xfffffffd\n") + kGdb);
}

/* A frame that cannot be read, or was never written, is named by its
 * address alone: no context, nothing for a debugger to reconstruct. The
 * address must not be read (it would fault), so the test passes one that
 * would crash the host. */
TEST(HardFaultReport, FrameNotReadSaysWhereAndWhy)
{
    const auto *nowhere = reinterpret_cast<const uint32_t *>(uintptr_t{0x1ffffff0});
    EXPECT_EQ(report(registers(0), nowhere, FAULT_FRAME_UNREADABLE, true),
              "Exception frame at 0x1ffffff0 cannot be read\n" + fsr_lines("0x00000000", ""));
    EXPECT_EQ(report(registers(0x10), nowhere, FAULT_FRAME_NOT_STACKED, true),
              "Exception frame at 0x1ffffff0 was not written: stacking faulted\n" +
                  fsr_lines("0x00000010", ""));
}

/* The overflowing thread comes after the canary line, before the frame. */
TEST(HardFaultReport, OverflowedThreadIsNamedWithItsStackAndSp)
{
    const fault_thread_t thread = {"a rather long thread name, longer than most",
                                   3,
                                   0x20003a00,
                                   0x20003c00,
                                   0x200039e0,
                                   false};
    const auto *frame = reinterpret_cast<const uint32_t *>(uintptr_t{0x200039e0});
    EXPECT_EQ(report(registers(0x10), frame, FAULT_FRAME_NOT_STACKED, false, &thread),
              "\nISR stack overflowed\n"
              "\nStack overflow in thread a rather long thread name, longer than most (pid 3)\n"
              "stack: 0x20003a00-0x20003c00\n   sp: 0x200039e0\n"
              "Exception frame at 0x200039e0 was not written: stacking faulted\n" +
                  fsr_lines("0x00000010", ""));
}

/* A line longer than the report's buffer is cut short; the lines after it
 * are whole. */
TEST(HardFaultReport, LongLineIsCutAndTheReportGoesOn)
{
    const std::string name(100, 'n');
    const fault_thread_t thread = {name.c_str(), 3, 0x20003a00, 0x20003c00, 0x200039e0, false};
    const std::string text =
        report(registers(0x10), nullptr, FAULT_FRAME_UNREADABLE, true, &thread);
    EXPECT_EQ(text.substr(0, text.find("Exception frame")),
              ("\nStack overflow in thread " + name).substr(0, 79) +
                  "\nstack: 0x20003a00-0x20003c00\n   sp: 0x200039e0\n");
}

/* An overflow in the switch's save: the thread's own stack pointer, not the
 * handler's frame on the main stack. */
TEST(HardFaultReport, OverflowDuringTheSwitchNamesTheThreadAndItsSp)
{
    const fault_thread_t thread = {"worker", 5, 0x20003a00, 0x20003c00, 0x20003a20, true};
    const std::string text =
        report(registers(0x82), nullptr, FAULT_FRAME_UNREADABLE, true, &thread);
    EXPECT_EQ(text.substr(0, text.find("Exception frame")),
              "\nStack overflow in thread worker (pid 5), as the switch saved its registers\n"
              "stack: 0x20003a00-0x20003c00\n   sp: 0x20003a20\n");
}

TEST(HardFaultReport, ValuesAreEightDigitsTheGdbPcHasNoLeadingZeros)
{
    const uint32_t frame[8] = {0, 1, 0xabcdef, 0, 0, 0, 0x00000a10, 0x01000000};
    const std::string text = report(registers(0), frame, FAULT_FRAME_READ, true);
    EXPECT_NE(text.find("   r1: 0x00000001\n   r2: 0x00abcdef\n"), std::string::npos) << text;
    EXPECT_NE(text.find("   pc: 0x00000a10\n"), std::string::npos) << text;
    EXPECT_NE(text.find("  set $pc=0xa10\n"), std::string::npos) << text;
}

/* The longest "In GDB" text, as the report formats it in one piece. */
TEST(HardFaultReport, EightDigitGdbPcIsWhole)
{
    const uint32_t frame[8] = {0, 0, 0, 0, 0, 0, 0xfffffffe, 0x01000000};
    const std::string text = report(registers(0), frame, FAULT_FRAME_READ, true);
    EXPECT_NE(text.find("Attempting to reconstruct state for debugging...\n"
                        "In GDB:\n  set $pc=0xfffffffe\n  frame 0\n  bt\n"),
              std::string::npos)
        << text;
}

std::string shortfall(int stack_left)
{
    testing::internal::CaptureStdout();
    hard_fault_print_stack_shortfall(stack_left);
    fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

TEST(HardFaultReport, ShortfallLineOnlyBelowZero)
{
    EXPECT_EQ(shortfall(24), "");
    EXPECT_EQ(shortfall(0), "");
    EXPECT_EQ(shortfall(-1), "\nISR stack overflowed by at least 1 bytes.\n");
    EXPECT_EQ(shortfall(-100), "\nISR stack overflowed by at least 100 bytes.\n");
    EXPECT_EQ(shortfall(INT_MIN + 1), "\nISR stack overflowed by at least 2147483647 bytes.\n");
}

}
