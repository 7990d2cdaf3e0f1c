/*
 * The C library's private stdio entries and types, which its headers do not
 * declare: the system layer's stream files stand in for some of them and
 * call the others; the libc target test drives them directly.
 */
#ifndef STDIO_INTERNALS_H
#define STDIO_INTERNALS_H

#include <reent.h>
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>

#ifdef __cplusplus
extern "C" {
#endif

/* A gathered write's list of pieces. */
struct __siov {
    const void *iov_base;
    size_t iov_len;
};
struct __suio {
    struct __siov *uio_iov;
    int uio_iovcnt;
    int uio_resid;
};

/* The hooks of a stream on a file descriptor. */
int __sread(struct _reent *ptr, void *cookie, char *buf, int n);
int __swrite(struct _reent *ptr, void *cookie, const char *buf, int n);
_fpos_t __sseek(struct _reent *ptr, void *cookie, _fpos_t offset, int whence);
int __sclose(struct _reent *ptr, void *cookie);

/* The table of stream records. */
void __sinit(struct _reent *ptr);
FILE *__sfp(struct _reent *ptr);
struct _glue *__sfmoreglue(struct _reent *ptr, int n);
int _fwalk(struct _reent *ptr, int (*function)(FILE *));
int _fwalk_reent(struct _reent *ptr, int (*function)(struct _reent *, FILE *));
void _cleanup_r(struct _reent *ptr);

/* A stream's buffer at its first use, its preparation for writing, and
 * gathered writes. */
int __swhatbuf_r(struct _reent *ptr, FILE *fp, size_t *bufsize, int *couldbetty);
void __smakebuf_r(struct _reent *ptr, FILE *fp);
int __swsetup_r(struct _reent *ptr, FILE *fp);
int __sfvwrite_r(struct _reent *ptr, FILE *fp, struct __suio *uio);
int __sprint_r(struct _reent *ptr, FILE *fp, struct __suio *uio);

/* A push-back buffer is on the heap only once ungetc has grown it, and its
 * growth (realloc) links free; an image without it has none to free and
 * links no free for dropping one. */
#pragma weak _free_r

/* Drops a stream's push-back buffer, freeing it if it is not the stream's
 * own few bytes. */
static inline void stream_drop_push_back(struct _reent *ptr, FILE *fp)
{
    if (fp->_ub._base != NULL) {
        if (fp->_ub._base != fp->_ubuf && _free_r) {
            _free_r(ptr, fp->_ub._base);
        }
        fp->_ub._base = NULL;
    }
}

#ifdef __cplusplus
}
#endif

#endif
