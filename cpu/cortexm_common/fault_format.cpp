/*
 * The hard-fault report's formatter: one pass over the format; a number is
 * built right to left in a small buffer on the stack, then copied out as
 * room allows.
 */
#include "fault_format.h"

/* Room for a long in decimal. */
static_assert(FAULT_FORMAT_MAX_WIDTH >= 3 * sizeof(unsigned long), "field too small");

extern "C" void fault_vformat(char *buf, size_t size, const char *format, va_list args)
{
    if (size == 0) {
        return;
    }
    char *out = buf;
    char *const out_end = buf + size - 1; /* keeps room for the NUL */

    for (char c; (c = *format++) != '\0';) {
        char field[FAULT_FORMAT_MAX_WIDTH];
        char *const field_end = field + sizeof(field);
        char *p = field_end;

        if (c != '%') {
            *--p = c;
        }
        else {
            unsigned width = 0;
            if (*format == '0') {
                while (*++format >= '0' && *format <= '9') {
                    width = width * 10 + static_cast<unsigned>(*format - '0');
                }
            }
            bool is_long = *format == 'l';
            if (is_long) {
                format++;
            }
            c = *format;
            if (c == '\0') {
                break;
            }
            format++;

            if (c == 's') {
                /* Copied straight out: a name may be longer than a field. */
                for (const char *text = va_arg(args, const char *);
                     *text != '\0' && out < out_end;) {
                    *out++ = *text++;
                }
            }
            else if (c == 'd' || c == 'x') {
                unsigned long value;
                unsigned base = 16;
                if (c == 'd') {
                    long number = is_long ? va_arg(args, long) : va_arg(args, int);
                    value = static_cast<unsigned long>(number);
                    if (number < 0) {
                        /* The sign comes before the zeros and counts in the width. */
                        value = 0UL - value; /* also right for the most negative value */
                        if (out < out_end) {
                            *out++ = '-';
                        }
                        if (width > 0) {
                            width--;
                        }
                    }
                    base = 10;
                }
                else {
                    value = is_long ? va_arg(args, unsigned long) : va_arg(args, unsigned int);
                }

                char *const filled = field_end - (width < sizeof(field) ? width : sizeof(field));
                do {
                    const char digit = static_cast<char>(value % base);
                    *--p = static_cast<char>(digit < 10 ? '0' + digit : 'a' - 10 + digit);
                    value /= base;
                } while (value != 0 || p > filled);
            }
            else {
                *--p = c;
            }
        }

        while (p < field_end && out < out_end) {
            *out++ = *p++;
        }
    }
    *out = '\0';
}
