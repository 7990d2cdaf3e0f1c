/*
 * printf's formatting of integers, characters and strings, apart from any
 * stream: the console's printf runs on it in place of the C library's
 * core, which is most of a small image. It takes what the library's nano
 * configuration takes: flags - + space # 0, a width and a precision (either
 * as *), the length h or l, and d i u o x X c s p %; anything else after a
 * % is printed as it stands. Floating-point conversions are the library's:
 * an application that links them (the printf_float module) prints through
 * the library's core instead.
 */
#ifndef FORMAT_H
#define FORMAT_H

#include <stdarg.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Takes one character; a negative result ends the formatting. */
typedef int (*format_put)(void *sink, char c);

/* Formats to `put`: the number of characters given, or -1 if `put`
 * refused one. */
int format_vprint(format_put put, void *sink, const char *format, va_list args);

#ifdef __cplusplus
}
#endif

#endif
