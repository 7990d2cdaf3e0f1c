/*
 * The console's printf on a table of conversions, flags, widths,
 * precisions and lengths, edge values among them, and formats the C
 * library's nano configuration does not take (printed as they stand). Each
 * row prints between brackets, then the count printf returned. The expected
 * text is this program's output with the C library's own printf core linked
 * in its place (make LDFLAGS=-Wl,-u,_vfprintf_r) but for three rows of
 * '#' with octal, where the library breaks the rule that the result starts
 * with a single zero: it gives "00" for 0 and no zero for a precision
 * shorter than the digits.
 */
#include <limits.h>
#include <stdio.h>

/* The table holds formats that are wrong on purpose. */
#pragma GCC diagnostic ignored "-Wformat"
#pragma GCC diagnostic ignored "-Wformat-extra-args"
#pragma GCC diagnostic ignored "-Wformat-zero-length"

static void row_end(int count)
{
    printf(" %d\n", count);
}

static const char *const int_formats[] = {
    "[%d]",    "[%i]",    "[%5d]",  "[%-5d]",  "[%05d]",   "[%+d]",  "[% d]",
    "[%+05d]", "[%-+6d]", "[%.3d]", "[%8.3d]", "[%08.3d]", "[%.0d]", "[%+.0d]",
    "[%hd]",   "[%ld]",   "[%hhd]", "[%lld]",  "[%zd]",
};
static const int int_values[] = {0, -1, 42, INT_MAX, INT_MIN, 0x12345};

static const char *const unsigned_formats[] = {
    "[%u]",    "[%x]",    "[%X]",    "[%o]",   "[%#x]",   "[%#X]",   "[%#o]",
    "[%08x]",  "[%#08x]", "[%-#8x]", "[%.4x]", "[%#.0x]", "[%#.0o]", "[%.0o]",
    "[%#.3o]", "[%hu]",   "[%hx]",   "[%lx]",  "[%08lx]", "[%p]",
};
static const unsigned unsigned_values[] = {0, 8, 0xdeadbeef, UINT_MAX};

static const char *const string_formats[] = {
    "[%s]", "[%10s]", "[%-10s]", "[%.2s]", "[%5.1s]", "[%.0s]", "[%010s]",
};

int main(void)
{
    for (unsigned f = 0; f < sizeof(int_formats) / sizeof(int_formats[0]); f++) {
        for (unsigned v = 0; v < sizeof(int_values) / sizeof(int_values[0]); v++) {
            row_end(printf(int_formats[f], int_values[v]));
        }
    }
    for (unsigned f = 0; f < sizeof(unsigned_formats) / sizeof(unsigned_formats[0]); f++) {
        for (unsigned v = 0; v < sizeof(unsigned_values) / sizeof(unsigned_values[0]); v++) {
            row_end(printf(unsigned_formats[f], unsigned_values[v]));
        }
    }
    for (unsigned f = 0; f < sizeof(string_formats) / sizeof(string_formats[0]); f++) {
        row_end(printf(string_formats[f], "abc"));
    }
    row_end(printf("[%c][%3c][%-3c][%03c]", 'a', 'b', 'c', 'd'));
    row_end(printf("[%*d][%-*d][%*d][%.*d][%.*s]", 6, 12, 6, 12, -6, 12, 4, 7, -1, "all"));
    row_end(printf("[%%][%5%][%-5%][%q][%w]", 1, 2));
    row_end(printf("no conversion"));
    row_end(printf(""));
    return 0;
}
