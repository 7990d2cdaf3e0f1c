/*
 * Host stand-in for the target C library's <reent.h>: the context record
 * (errno first, as the hooks rely on) and the hooks' prototypes.
 */
#ifndef REENT_H
#define REENT_H

#include <stddef.h>
#include <sys/types.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef ssize_t _ssize_t;
typedef off_t _off_t;

struct _reent {
    int _errno;
};

struct stat;

void *_sbrk_r(struct _reent *r, ptrdiff_t incr);
_ssize_t _read_r(struct _reent *r, int fd, void *buffer, size_t count);
_ssize_t _write_r(struct _reent *r, int fd, const void *data, size_t count);
int _close_r(struct _reent *r, int fd);
_off_t _lseek_r(struct _reent *r, int fd, _off_t pos, int dir);
int _fstat_r(struct _reent *r, int fd, struct stat *st);
int _isatty_r(struct _reent *r, int fd);

#ifdef __cplusplus
}
#endif

#endif /* REENT_H */
