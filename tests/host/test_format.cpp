/*
 * The console printf's core against the host C library's snprintf on a table
 * of conversions, flags, widths, precisions and lengths, and its end when
 * the output refuses a character.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdarg>
#include <cstdio>
#include <string>

#include "format.h"

namespace {

// Output callback for the core: the sink is the string being built, and returning 0 accepts the
// character.
int append(void *sink, char c)
{
    static_cast<std::string *>(sink)->push_back(c);
    return 0;
}

/* The core's text and count, and the host library's, for one format. */
void expect_as_library(const char *format, ...)
{
    va_list args, again;
    va_start(args, format);
    // Each formatter consumes its argument list, so the second needs a copy made before the first
    // one runs.
    va_copy(again, args);
    std::string ours;
    const int count = format_vprint(append, &ours, format, args);
    // Expected text must stay under 128 characters. Longer output would be cut here and the
    // comparison would fail, although vsnprintf still returns the full count.
    char theirs[128];
    const int their_count = vsnprintf(theirs, sizeof(theirs), format, again);
    va_end(again);
    va_end(args);
    EXPECT_EQ(ours, theirs) << "format \"" << format << '"';
    EXPECT_EQ(count, their_count) << "format \"" << format << '"';
}

TEST(Format, IntegersAsTheLibrary)
{
    for (int value : {0, 1, -1, 42, -42, 7, 255, INT_MAX, INT_MIN}) {
        // Among the rules covered: a precision cancels the zero flag, so 42 under "%08.3d" is
        // padded with spaces, and zero under "%.0d" prints no digits.
        for (const char *format :
             {"%d", "%i", "%5d", "%-5d|", "%05d", "%+d", "% d", "%+05d", "%-+6d|", "%.3d", "%8.3d",
              "%-8.3d|", "%08.3d", "%.0d", "%5.0d", "%+.0d", "%hd"}) {
            expect_as_library(format, value);
        }
    }
    for (unsigned value : {0u, 1u, 8u, 0x7fu, 0xdeadbeefu, UINT_MAX}) {
        for (const char *format : {"%u",   "%x",    "%X",     "%o",   "%#x",   "%#X",   "%#o",
                                   "%08x", "%#08x", "%-#8x|", "%.4x", "%#.4x", "%#.0x", "%#.0o",
                                   "%.0o", "%#5o",  "%#.3o",  "%hu",  "%hx",   "%10u"}) {
            expect_as_library(format, value);
        }
    }
    for (long value : {0L, -1L, LONG_MIN, LONG_MAX}) {
        expect_as_library("%ld %lu %lx %08lx", value, value, value, value);
    }
}

TEST(Format, CharactersStringsAndText)
{
    expect_as_library("plain text, no conversion");
    expect_as_library("");
    expect_as_library("%c%c%c", 'a', 'b', 'c');
    expect_as_library("[%3c][%-3c]", 'x', 'y');
    expect_as_library("[%s][%10s][%-10s][%.2s][%5.1s][%.0s][%.9s]", "abc", "abc", "abc", "abc",
                      "abc", "abc", "abc");
    expect_as_library("[%s]", "");
    expect_as_library("100%% %5s%%", "done");
    // A negative width taken from the arguments means left alignment, so -6 with 12 gives "12" and
    // four spaces.
    expect_as_library("[%*d][%-*d][%*d]", 6, 12, 6, 12, -6, 12);
    // A negative precision counts as none given, so "whole" is printed in full.
    expect_as_library("[%.*s][%.*d][%.*s]", 2, "abcdef", 4, 7, -1, "whole");
    expect_as_library("A(n) %s board.\n", "nrf52dk");
}

TEST(Format, Pointers)
{
    int object;
    // C leaves the form of %p to the implementation, so this ties the core to the host library's
    // form.
    expect_as_library("%p", static_cast<void *>(&object));
}

TEST(Format, FormatEndingInsideAConversion)
{
    std::string out;
    // This list is never started, so the formats used with it must not make the core fetch an
    // argument.
    va_list none{};
    EXPECT_EQ(format_vprint(append, &out, "ab%", none), 2);
    EXPECT_EQ(out, "ab");
    out.clear();
    EXPECT_EQ(format_vprint(append, &out, "ab%-08l", none), 2);
    EXPECT_EQ(out, "ab");
}

int refuse_after_three(void *sink, char)
{
    // The counter includes the refused character: the fourth offer raises it to 4 and returns -1.
    return ++*static_cast<int *>(sink) > 3 ? -1 : 0;
}

TEST(Format, StopsAtTheFirstRefusal)
{
    int taken = 0;
    va_list none{};
    EXPECT_EQ(format_vprint(refuse_after_three, &taken, "abcdefgh", none), -1);
    // Four means that 'd' was refused and 'e' to 'h' were never offered.
    EXPECT_EQ(taken, 4) << "characters offered after a refusal";
}

}
