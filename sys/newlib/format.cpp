/*
 * A small printf core: one pass over the format, each conversion reduced to
 * the same five parts (leading pad, prefix, zeros, body, trailing pad) so
 * that one piece of code writes them all. Written for size: hello-world's
 * image is mostly its console's printf.
 */
#include "format.h"

namespace {

/* The flag characters, each giving the bit of its position. */
constexpr char flag_chars[] = "-+ #0";
enum : unsigned {
    LEFT = 1,
    PLUS = 2,
    SPACE = 4,
    ALT = 8,
    ZERO = 16,
};

struct output {
    format_put put;
    void *sink;
    int count;

    /* Gives `n` characters from `text`, or for a negative `n` -n times
     * `*text`; after a refusal, nothing more. */
    void write(const char *text, int n)
    {
        for (; n != 0 && count >= 0; n += n < 0 ? 1 : -1) {
            count = put(sink, *text) < 0 ? -1 : count + 1;
            text += n > 0;
        }
    }
};

/* Where `c` is in `set`, or -1 (also for the terminating null). */
[[gnu::noinline]] int index_of(const char *set, char c)
{
    for (const char *p = set; *p; ++p) {
        if (*p == c) {
            return static_cast<int>(p - set);
        }
    }
    return -1;
}

/* Reads a decimal count at `format`, or an int argument for '*', into
 * `n`; gives the character after it. */
[[gnu::noinline]] const char *read_count(const char *format, va_list &args, int &n)
{
    n = 0;
    if (*format == '*') {
        n = va_arg(args, int);
        return format + 1;
    }
    while (*format >= '0' && *format <= '9') {
        n = n * 10 + (*format++ - '0');
    }
    return format;
}

}

extern "C" int format_vprint(format_put put, void *sink, const char *format, va_list args_in)
{
    va_list args;
    va_copy(args, args_in);
    output out{put, sink, 0};
    for (; *format && out.count >= 0; ++format) {
        if (*format != '%') {
            out.write(format, 1);
            continue;
        }
        unsigned flags = 0;
        for (int flag; (flag = index_of(flag_chars, *++format)) >= 0;) {
            flags |= 1u << flag;
        }
        int width;
        format = read_count(format, args, width);
        if (width < 0) {
            flags |= LEFT;
            width = -width;
        }
        int precision = -1;
        if (*format == '.') {
            format = read_count(format + 1, args, precision);
            if (precision < 0) {
                precision = -1;
            }
        }
        char length = *format;
        if (length == 'h' || length == 'l' || length == 'L') {
            ++format;
        }
        const char conversion = *format;
        if (!conversion) {
            break;
        }

        char digits[sizeof(long) * 8 / 3 + 1]; /* the longest: octal */
        char *const digits_end = digits + sizeof(digits);
        const char *body = format;
        int body_length = 1;
        char prefix[2];
        int prefix_length = 0;
        int zeros = 0;
        const int kind = index_of("csdiuoxXp", conversion);
        if (kind == 0) {
            digits[0] = static_cast<char>(va_arg(args, int));
            body = digits;
        }
        else if (kind == 1) {
            body = va_arg(args, const char *);
            body_length = 0;
            while (body_length != precision && body[body_length]) {
                ++body_length;
            }
        }
        else if (kind > 1) {
            const unsigned base = kind < 5 ? 10 : kind == 5 ? 8 : 16;
            const bool is_signed = kind < 4;
            const bool is_long = length == 'l' || conversion == 'p';
            if (conversion == 'p') {
                flags |= ALT;
            }
            /* Where long is int (the firmware), l changes nothing. */
            unsigned long value = sizeof(long) > sizeof(int) && is_long
                                      ? va_arg(args, unsigned long)
                                      : va_arg(args, unsigned);
            /* Narrowed to the argument's type (h: short) and, for d and i,
             * sign-extended from it. */
            constexpr int long_bits = 8 * sizeof(long);
            const int shift = length == 'h' ? long_bits - 16 : is_long ? 0 : long_bits - 32;
            value <<= shift;
            value = is_signed ? static_cast<unsigned long>(static_cast<long>(value) >> shift)
                              : value >> shift;
            if (is_signed) {
                if (static_cast<long>(value) < 0) {
                    value = -value;
                    prefix[prefix_length++] = '-';
                }
                else if (flags & (PLUS | SPACE)) {
                    prefix[prefix_length++] = (flags & PLUS) ? '+' : ' ';
                }
            }
            char *digit = digits_end;
            for (; value; value /= base) {
                const char d = static_cast<char>(value % base);
                *--digit = static_cast<char>(
                    d + (d < 10 ? '0' : (conversion == 'X' ? 'A' - 10 : 'a' - 10)));
            }
            body = digit;
            body_length = static_cast<int>(digits_end - digit);
            if (precision < 0) {
                precision = 1;
            }
            else {
                flags &= ~ZERO;
            }
            zeros = precision - body_length;
            if ((flags & ALT) && base == 8 && zeros <= 0 && (body_length == 0 || *body != '0')) {
                zeros = 1;
            }
            if ((flags & ALT) && base == 16 && body_length) {
                prefix[prefix_length++] = '0';
                prefix[prefix_length++] = conversion == 'X' ? 'X' : 'x';
            }
            if (zeros < 0) {
                zeros = 0;
            }
        }
        /* The 0 flag pads strings and characters too, as the library does. */
        if ((flags & (ZERO | LEFT)) == ZERO && width > prefix_length + zeros + body_length) {
            zeros = width - prefix_length - body_length;
        }
        int pad = width - prefix_length - zeros - body_length;
        if (pad < 0) {
            pad = 0;
        }
        if (!(flags & LEFT)) {
            out.write(" ", -pad);
        }
        out.write(prefix, prefix_length);
        out.write("0", -zeros);
        out.write(body, body_length);
        if (flags & LEFT) {
            out.write(" ", -pad);
        }
    }
    va_end(args);
    return out.count;
}
