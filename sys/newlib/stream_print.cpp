/*
 * printf and its reentrant form, in place of the C library's object, which
 * is linked whole for printf and carries the reentrant form besides; here
 * each is linked only where called. Both behave as the library's: set up
 * stdio on first use, then format to the context's standard output. The
 * integer-only names are the same functions, as in the library.
 */
#include <reent.h>
#include <stdarg.h>
#include <stdio.h>

namespace {

int print_to_stdout(struct _reent *ptr, const char *format, va_list args)
{
    _REENT_SMALL_CHECK_INIT(ptr);
    return _vfprintf_r(ptr, _stdout_r(ptr), format, args);
}

}

extern "C" {

int _printf_r(struct _reent *ptr, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    const int result = print_to_stdout(ptr, format, args);
    va_end(args);
    return result;
}

int printf(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    const int result = print_to_stdout(_REENT, format, args);
    va_end(args);
    return result;
}

int _iprintf_r(struct _reent *ptr, const char *format, ...) __attribute__((alias("_printf_r"), copy(_printf_r)));
int iprintf(const char *format, ...) __attribute__((alias("printf"), copy(printf)));

}
