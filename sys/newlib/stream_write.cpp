/*
 * The C library's gathered write to a stream, which its printf object
 * references for streams it never reaches here. The library's own version
 * handles every kind of buffer growth and so pulls in memmove, memcpy and
 * realloc; this one writes byte by byte through the stream's buffer (the
 * same path as putc), which is correct for every stream this system has:
 * the console streams, and string streams of a fixed size (truncated, as
 * the library does). A string stream that would have to grow is refused
 * with an error instead.
 */
#include <stdio.h>

extern "C" {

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

}
