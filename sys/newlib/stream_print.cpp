/*
 * printf, puts and their reentrant forms, in place of the C library's
 * objects, which are linked whole for the plain names and carry the
 * reentrant forms besides; here each is linked only where called. They
 * behave as the library's: set up stdio on first use, refuse a stream that
 * cannot be written, then write to the context's standard output. The
 * integer-only names of printf are the same functions, as in the library.
 *
 * The formatting is format.cpp's, a fraction of the library's core in size,
 * unless the application links the library's floating-point conversions
 * (printf_float links its core too): that weak reference is then resolved
 * and the library's core formats instead.
 */
#include <reent.h>
#include <stdarg.h>
#include <stdio.h>

#include "format.h"
#include "stdio_internals.h"

extern "C" int _vfprintf_r(struct _reent *ptr, FILE *fp, const char *format, va_list args)
    __attribute__((weak));

namespace {

struct console_sink {
    struct _reent *ptr;
    FILE *fp;
};

int put_to_stream(void *sink, char c)
{
    auto *console = static_cast<console_sink *>(sink);
    return __sputc_r(console->ptr, static_cast<unsigned char>(c), console->fp);
}

/* The context's standard output, set up and ready for writing, or null
 * (the library's "cannot write" check). */
FILE *writable_stdout(struct _reent *ptr)
{
    _REENT_SMALL_CHECK_INIT(ptr);
    FILE *fp = _stdout_r(ptr);
    if (((fp->_flags & __SWR) == 0 || !fp->_bf._base) && __swsetup_r(ptr, fp)) {
        return nullptr;
    }
    return fp;
}

int print_to_stdout(struct _reent *ptr, const char *format, va_list args)
{
    if (_vfprintf_r) {
        _REENT_SMALL_CHECK_INIT(ptr);
        return _vfprintf_r(ptr, _stdout_r(ptr), format, args);
    }
    console_sink sink{ptr, writable_stdout(ptr)};
    if (!sink.fp) {
        return EOF;
    }
    const int result = format_vprint(put_to_stream, &sink, format, args);
    return (sink.fp->_flags & __SERR) ? EOF : result;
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

int _iprintf_r(struct _reent *ptr, const char *format, ...)
    __attribute__((alias("_printf_r"), copy(_printf_r)));
int iprintf(const char *format, ...) __attribute__((alias("printf"), copy(printf)));

/* The string and a newline; the newline on success, EOF on a write error. */
int _puts_r(struct _reent *ptr, const char *s)
{
    console_sink sink{ptr, writable_stdout(ptr)};
    if (!sink.fp) {
        return EOF;
    }
    do {
        if (put_to_stream(&sink, *s ? *s : '\n') == EOF) {
            return EOF;
        }
    } while (*s++);
    return '\n';
}

int puts(const char *s)
{
    return _puts_r(_REENT, s);
}
}
