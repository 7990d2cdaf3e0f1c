/*
 * Writing to a stream's buffer, in place of the C library's objects.
 *
 * The gathered write, which the library's printf object references for
 * streams it never reaches here: the library's own version handles every
 * kind of buffer growth and so pulls in memmove, memcpy and realloc; this
 * one writes byte by byte through the stream's buffer (the same path as
 * putc), which is correct for every stream this system has: the console
 * streams, and string streams of a fixed size (truncated, as the library
 * does). A string stream that would have to grow is refused with an error
 * instead.
 *
 * The byte that putc cannot place without help, and a stream made ready
 * for writing: the library's behaviour, without the non-reentrant entry
 * and the second copy of the stand-in checks their objects carry besides.
 */
#include "stdio_internals.h"

#include <errno.h>
#include <reent.h>
#include <stdio.h>
#include <stdlib.h>

extern "C" {

namespace {

/* Sets up `ptr`'s stdio if that is still to be done, and gives its real
 * stream for a stand-in named before. */
FILE *real_stream(struct _reent *ptr, FILE *fp)
{
    _REENT_SMALL_CHECK_INIT(ptr);
    if (fp == reinterpret_cast<const FILE *>(&__sf_fake_stdin)) {
        return _stdin_r(ptr);
    }
    if (fp == reinterpret_cast<const FILE *>(&__sf_fake_stdout)) {
        return _stdout_r(ptr);
    }
    if (fp == reinterpret_cast<const FILE *>(&__sf_fake_stderr)) {
        return _stderr_r(ptr);
    }
    return fp;
}

int write_error(FILE *fp)
{
    fp->_flags |= __SERR;
    return EOF;
}

}

int __sfvwrite_r(struct _reent *ptr, FILE *fp, struct __suio *uio)
{
    for (int i = 0; i < uio->uio_iovcnt; ++i) {
        const auto *p = static_cast<const unsigned char *>(uio->uio_iov[i].iov_base);
        size_t len = uio->uio_iov[i].iov_len;
        if (fp->_flags & __SSTR) {
            if (fp->_flags & (__SMBF | __SOPT)) {
                return write_error(fp);
            }
            const size_t room = fp->_w > 0 ? static_cast<size_t>(fp->_w) : 0;
            const size_t n = len < room ? len : room;
            for (size_t k = 0; k < n; ++k)
                fp->_p[k] = p[k];
            fp->_p += n;
            fp->_w -= static_cast<int>(n);
        }
        else {
            for (size_t k = 0; k < len; ++k)
                if (__sputc_r(ptr, p[k], fp) == EOF)
                    return EOF;
        }
        uio->uio_resid -= static_cast<int>(len);
    }
    return 0;
}

/*
 * Called by putc when the buffer is full, or for a line-buffered or
 * unbuffered stream: stores `c`, flushing before if the buffer is full and
 * after if it is then full or `c` ends a line of a line-buffered stream.
 */
int __swbuf_r(struct _reent *ptr, int c, FILE *fp)
{
    fp = real_stream(ptr, fp);
    /* Until the byte is stored, putc comes back here. */
    fp->_w = fp->_lbfsize;
    if ((!(fp->_flags & __SWR) || fp->_bf._base == nullptr) && __swsetup_r(ptr, fp)) {
        return EOF;
    }
    const unsigned char byte = static_cast<unsigned char>(c);
    int n = static_cast<int>(fp->_p - fp->_bf._base);
    if (n >= fp->_bf._size) {
        if (_fflush_r(ptr, fp)) {
            return EOF;
        }
        n = 0;
    }
    fp->_w--;
    *fp->_p++ = byte;
    if (++n == fp->_bf._size || ((fp->_flags & __SLBF) && byte == '\n')) {
        if (_fflush_r(ptr, fp)) {
            return EOF;
        }
    }
    return byte;
}

/*
 * Makes `fp` ready for writing: a stream open for reading and writing
 * leaves reading (its read-ahead and push-back dropped), and gets its buffer
 * unless it is a string stream of a fixed size; putc's room is set for the
 * buffering. EOF with EBADF for a stream not open for writing.
 */
int __swsetup_r(struct _reent *ptr, FILE *fp)
{
    fp = real_stream(_REENT, fp);
    if (!(fp->_flags & __SWR)) {
        if (!(fp->_flags & __SRW)) {
            ptr->_errno = EBADF;
            return write_error(fp);
        }
        if (fp->_flags & __SRD) {
            stream_drop_push_back(ptr, fp);
            fp->_flags &= ~(__SRD | __SEOF);
            fp->_r = 0;
            fp->_p = fp->_bf._base;
        }
        fp->_flags |= __SWR;
    }
    if (fp->_bf._base == nullptr && (fp->_flags & (__SSTR | __SMBF)) != __SSTR) {
        __smakebuf_r(ptr, fp);
    }
    if (fp->_flags & __SLBF) {
        /* putc comes back for every byte; the line's room is kept apart. */
        fp->_w = 0;
        fp->_lbfsize = -fp->_bf._size;
    }
    else {
        fp->_w = (fp->_flags & __SNBF) ? 0 : fp->_bf._size;
    }
    /* A growing string stream without its first buffer. */
    if (fp->_bf._base == nullptr && (fp->_flags & __SMBF)) {
        return write_error(fp);
    }
    return 0;
}

int __swbuf(int c, FILE *fp)
{
    return __swbuf_r(_REENT, c, fp);
}
}
