/*
 * Flushing a stream, in place of the C library's object, which also carries
 * a second, inlined copy of the stream checks for fflush and is linked
 * whole because the library's putc path calls _fflush_r. The behaviour is
 * the library's, path for path: a write stream hands its buffer to its
 * write hook until all is taken; a read stream with bytes read ahead seeks
 * back to the byte after the last one taken and drops its push-back buffer.
 * fflush itself is now linked only where an application calls it.
 */
#include "stdio_internals.h"

#include <errno.h>
#include <reent.h>
#include <stdio.h>
#include <stdlib.h>

extern "C" {

namespace {

/* A seek may fail harmlessly: the stream cannot seek at all. */
bool cannot_seek(int error)
{
    return error == ESPIPE || error == EINVAL;
}

int flush_error(FILE *fp)
{
    fp->_flags |= __SERR;
    return EOF;
}

/* The stream is positioned after the last byte taken, as if nothing had
 * been read ahead; errno is left as it was unless a seek really failed. */
int discard_read_ahead(struct _reent *ptr, FILE *fp)
{
    if ((fp->_r <= 0 && fp->_ur <= 0) || fp->_seek == nullptr) {
        return 0;
    }
    const int saved_errno = ptr->_errno;
    ptr->_errno = 0; /* a position of -1 is valid when errno stays 0 */

    _fpos_t position;
    if (fp->_flags & __SOFF) {
        position = fp->_offset;
    }
    else {
        position = fp->_seek(ptr, fp->_cookie, 0, SEEK_CUR);
        if (position == -1 && ptr->_errno != 0) {
            if (!cannot_seek(ptr->_errno)) {
                return flush_error(fp);
            }
            ptr->_errno = saved_errno;
            return 0;
        }
    }
    if (fp->_flags & __SRD) {
        position -= fp->_r;
        if (fp->_ub._base != nullptr) {
            position -= fp->_ur;
        }
    }

    position = fp->_seek(ptr, fp->_cookie, position, SEEK_SET);
    const bool moved = position != -1 || ptr->_errno == 0;
    if (!moved && !cannot_seek(ptr->_errno)) {
        return flush_error(fp);
    }
    fp->_r = 0;
    fp->_p = fp->_bf._base;
    if (moved && (fp->_flags & __SOFF)) {
        fp->_offset = position;
    }
    ptr->_errno = saved_errno;
    stream_drop_push_back(ptr, fp);
    return 0;
}

}

int __sflush_r(struct _reent *ptr, FILE *fp)
{
    const int flags = fp->_flags;
    if (!(flags & __SWR)) {
        return discard_read_ahead(ptr, fp);
    }
    unsigned char *p = fp->_bf._base;
    if (p == nullptr) {
        return 0;
    }
    int n = static_cast<int>(fp->_p - p);
    /* Reset before writing, so that the write hook may change the buffering. */
    fp->_p = p;
    fp->_w = (flags & (__SLBF | __SNBF)) ? 0 : fp->_bf._size;
    while (n > 0) {
        const int written = fp->_write(ptr, fp->_cookie, reinterpret_cast<char *>(p), n);
        if (written <= 0) {
            return flush_error(fp);
        }
        p += written;
        n -= written;
    }
    return 0;
}

/*
 * A stream without a buffer has nothing to flush; that covers the library's
 * stand-ins for the standard streams of a context not yet set up (constant
 * and all zero), so they never need replacing by the real ones here.
 */
int _fflush_r(struct _reent *ptr, FILE *fp)
{
    if (fp->_bf._base == nullptr) {
        return 0;
    }
    if (ptr != nullptr && !ptr->__sdidinit) {
        __sinit(ptr);
    }
    if (fp->_flags == 0) {
        return 0;
    }
    return __sflush_r(ptr, fp);
}

int fflush(FILE *fp)
{
    if (fp == nullptr) {
        return _fwalk_reent(_GLOBAL_REENT, _fflush_r);
    }
    return _fflush_r(_REENT, fp);
}
}
