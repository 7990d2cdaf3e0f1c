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
 * The byte that putc cannot place without help: the library's behaviour,
 * without the non-reentrant entry its object carries besides.
 */
#include <reent.h>
#include <stdio.h>

extern "C" {

/* The library's own entry (its private header declares it). */
int __swsetup_r(struct _reent *ptr, FILE *fp);

/* The library's gather list (its private layout). */
struct __siov {
    const void *iov_base;
    size_t iov_len;
};
struct __suio {
    struct __siov *uio_iov;
    int uio_iovcnt;
    int uio_resid;
};

int __sfvwrite_r(struct _reent *ptr, FILE *fp, struct __suio *uio)
{
    for (int i = 0; i < uio->uio_iovcnt; ++i) {
        const auto *p = static_cast<const unsigned char *>(uio->uio_iov[i].iov_base);
        size_t len = uio->uio_iov[i].iov_len;
        if (fp->_flags & __SSTR) {
            if (fp->_flags & (__SMBF | __SOPT)) {
                fp->_flags |= __SERR;
                return EOF;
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
    _REENT_SMALL_CHECK_INIT(ptr);
    /* A standard stream named before stdio was set up. */
    if (fp == reinterpret_cast<const FILE *>(&__sf_fake_stdin)) {
        fp = _stdin_r(ptr);
    }
    else if (fp == reinterpret_cast<const FILE *>(&__sf_fake_stdout)) {
        fp = _stdout_r(ptr);
    }
    else if (fp == reinterpret_cast<const FILE *>(&__sf_fake_stderr)) {
        fp = _stderr_r(ptr);
    }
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

int __swbuf(int c, FILE *fp)
{
    return __swbuf_r(_REENT, c, fp);
}

}
