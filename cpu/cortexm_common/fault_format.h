/*
 * A printf subset for the hard-fault report, which has too little main stack
 * for the C library's printf: it formats into the caller's buffer and needs
 * only a few words of stack.
 */
#ifndef FAULT_FORMAT_H
#define FAULT_FORMAT_H

#include <stdarg.h>
#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The widest field a conversion fills; a larger width counts as this. */
#define FAULT_FORMAT_MAX_WIDTH 24

/*
 * Formats `format` into `buf` (`size` bytes), truncating to fit, and ends the
 * text with a NUL unless `size` is 0. The conversions are '%' ['0' width]
 * ['l'] ('d' | 'x'): signed decimal or lower-case hexadecimal of an int (a
 * long with 'l'), with leading zeros to fill `width` characters; and "%s", a
 * string (not null) copied as it stands. Any other
 * character after '%', such as a second '%', is copied as it stands and takes
 * no argument.
 */
void fault_vformat(char *buf, size_t size, const char *format, va_list args);

#ifdef __cplusplus
}
#endif

#endif /* FAULT_FORMAT_H */
