/*
 * A stream's buffer, allocated at its first use, in place of the C
 * library's object, which carries a second, inlined copy of the size
 * enquiry. The behaviour is the library's: the size is BUFSIZ (64 for a
 * string stream that grows), a character device is line buffered if it is
 * a terminal, and a stream whose buffer cannot be allocated goes
 * unbuffered. The system's descriptors answer no fstat, so the console's
 * streams get BUFSIZ and keep the buffering they were opened with.
 */
#include "stdio_internals.h"

#include <reent.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>

extern "C" {

/* The library's size for a growing string stream's first buffer. */
constexpr size_t first_growing_string_size = 64;

int __swhatbuf_r(struct _reent *ptr, FILE *fp, size_t *bufsize, int *couldbetty)
{
    struct stat st;
    if (fp->_file < 0 || _fstat_r(ptr, fp->_file, &st) < 0) {
        *couldbetty = 0;
        *bufsize = (fp->_flags & __SMBF) ? first_growing_string_size : BUFSIZ;
        return 0;
    }
    *couldbetty = S_ISCHR(st.st_mode);
    *bufsize = BUFSIZ;
    return 0;
}

void __smakebuf_r(struct _reent *ptr, FILE *fp)
{
    if (!(fp->_flags & __SNBF)) {
        size_t size;
        int couldbetty;
        __swhatbuf_r(ptr, fp, &size, &couldbetty);
        auto *buffer = static_cast<unsigned char *>(_malloc_r(ptr, size));
        if (buffer != nullptr) {
            ptr->__cleanup = _cleanup_r; /* buffered output is flushed at exit */
            fp->_flags |= __SMBF;
            fp->_bf._base = fp->_p = buffer;
            fp->_bf._size = static_cast<int>(size);
            if (couldbetty && _isatty_r(ptr, fp->_file)) {
                fp->_flags = static_cast<short>((fp->_flags & ~__SNBF) | __SLBF);
            }
            return;
        }
        /* A string stream keeps the buffer it has. */
        if (fp->_flags & __SSTR) {
            return;
        }
        fp->_flags = static_cast<short>((fp->_flags & ~__SLBF) | __SNBF);
    }
    /* Unbuffered: the one-byte buffer inside the stream. */
    fp->_bf._base = fp->_p = fp->_nbuf;
    fp->_bf._size = 1;
}
}
