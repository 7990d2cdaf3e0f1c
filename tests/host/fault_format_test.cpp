/*
 * The hard-fault report's formatter: its conversions against what printf
 * gives for them, the characters it copies, and truncation to the buffer.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdarg>
#include <cstring>
#include <string>

#include "fault_format.h"

namespace {

/* Formats into a buffer of `size` bytes within a larger one, and checks
 * that nothing past those bytes was written. */
std::string format_in(size_t size, const char *format, ...)
{
    // A size of 64 takes the whole array and leaves no '#' bytes to check, so only the calls with
    // a smaller size can show a write past the end.
    char buf[64];
    memset(buf, '#', sizeof(buf));
    va_list args;
    va_start(args, format);
    fault_vformat(buf, size, format, args);
    va_end(args);
    for (size_t i = size; i < sizeof(buf); i++) {
        EXPECT_EQ(buf[i], '#') << "written past the buffer at " << i;
    }
    // With size 0 not even the NUL may be written, so buf holds no terminator and reading it as a
    // C string would run off the array. Its first byte alone is returned, "#" when untouched.
    return size == 0 ? std::string(buf, 1) : std::string(buf);
}

struct ConversionCase {
    const char *format;
    long value;
    const char *text;
};

class Conversion : public testing::TestWithParam<ConversionCase> {};

/* Every case is also what printf prints for it. */
TEST_P(Conversion, GivesPrintfsText)
{
    const ConversionCase &c = GetParam();
    // An 'l' anywhere in the format selects the long argument, since a variadic argument must have
    // the type its conversion reads. A case's plain text must therefore contain no 'l'.
    bool is_long = strchr(c.format, 'l') != nullptr;
    std::string text = is_long ? format_in(64, c.format, c.value)
                               : format_in(64, c.format, static_cast<int>(c.value));
    EXPECT_EQ(text, c.text);

    char expected[64];
    if (is_long) {
        snprintf(expected, sizeof(expected), c.format, c.value);
    }
    else {
        snprintf(expected, sizeof(expected), c.format, static_cast<int>(c.value));
    }
    EXPECT_EQ(text, expected);
}

// The sign counts towards the width: -42 under %05d gives "-0042", five characters, and under %02d
// it is already longer and stays whole. The 16-digit hex case and the LONG_MIN text need a host
// whose long has 64 bits.
INSTANTIATE_TEST_SUITE_P(
    Report, Conversion,
    testing::Values(ConversionCase{"0x%08lx", 0x1f2b4, "0x0001f2b4"},
                    ConversionCase{"0x%08lx", 0, "0x00000000"},
                    ConversionCase{"0x%08lx", 0xfffffffe, "0xfffffffe"},
                    ConversionCase{"0x%lx", 0x1f2b4, "0x1f2b4"}, ConversionCase{"0x%lx", 0, "0x0"},
                    ConversionCase{"%lx", 0x123456789abcdef0, "123456789abcdef0"},
                    ConversionCase{"%x", -1, "ffffffff"}, ConversionCase{"%03x", 0xabcd, "abcd"},
                    ConversionCase{"%d bytes.", 1, "1 bytes."}, ConversionCase{"%d", 0, "0"},
                    ConversionCase{"%d", -13, "-13"}, ConversionCase{"%d", INT_MAX, "2147483647"},
                    ConversionCase{"%d", INT_MIN, "-2147483648"},
                    ConversionCase{"%05d", -42, "-0042"}, ConversionCase{"%02d", -42, "-42"},
                    ConversionCase{"%ld", LONG_MIN, "-9223372036854775808"},
                    ConversionCase{"%012ld", 4096, "000000004096"}));

TEST(FaultFormat, SeveralConversionsTakeTheirArgumentsInOrder)
{
    EXPECT_EQ(format_in(64, "%08lx-%d-%lx", 0xaUL, -2, 0xbUL), "0000000a--2-b");
}

/* Outside the subset nothing is consumed: the next conversion still gets its
 * argument. */
TEST(FaultFormat, OtherCharactersAfterThePercentAreCopied)
{
    // The percent is dropped and the character after it copied, so 7 is still there for %d.
    EXPECT_EQ(format_in(64, "100%% %q %d", 7), "100% q 7");
    // A width without a leading zero is outside the subset: '8' is copied, 'x' follows as plain
    // text, and 5 goes to %d.
    EXPECT_EQ(format_in(64, "%8x|%d", 5), "8x|5");
    EXPECT_EQ(format_in(64, "end %"), "end ");
    EXPECT_EQ(format_in(64, "end %0l"), "end ");
}

TEST(FaultFormat, StringsAreCopiedWholeAndTruncatedOnlyByTheBuffer)
{
    EXPECT_EQ(format_in(64, "<%s> %d <%s>", "a thread name longer than one field", 2, ""),
              "<a thread name longer than one field> 2 <>");
    // "main!" and its NUL fill the 6 bytes exactly. With 4 bytes the string is cut to "mai" and
    // the number after it adds nothing.
    EXPECT_EQ(format_in(6, "%s!", "main"), "main!");
    EXPECT_EQ(format_in(4, "%s%d", "main", 5), "mai");
}

TEST(FaultFormat, WidthStopsAtTheLargestField)
{
    // The requested 40 has to exceed FAULT_FORMAT_MAX_WIDTH for this to show the limit.
    EXPECT_EQ(format_in(64, "%040x", 1), std::string(FAULT_FORMAT_MAX_WIDTH - 1, '0') + "1");
}

TEST(FaultFormat, TruncatesToTheBufferAndEndsWithNul)
{
    EXPECT_EQ(format_in(5, "abcdefgh"), "abcd");
    // The cut may fall inside a conversion: five characters and the NUL fit, so only three of the
    // eight digits remain.
    EXPECT_EQ(format_in(6, "0x%08lx", 0x12345678UL), "0x123");
    EXPECT_EQ(format_in(3, "%d", -123), "-1");
    EXPECT_EQ(format_in(1, "%d", 5), "");
    EXPECT_EQ(format_in(0, "%d", 5), "#");
}

}
