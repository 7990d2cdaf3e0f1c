/*
 * The C library's table of streams, in place of its own object: the
 * standard streams set up at the first use of stdio, free stream records
 * found or allocated four at a time, and the walk over every open stream.
 * The behaviour is the library's, allocation for allocation (the first use
 * asks the heap for one block of four records); what its object carries
 * besides, for locking all streams around a fork and for the full-size
 * reentrancy structure, is left out, and each function is linked only
 * where it is called.
 */
#include "stdio_internals.h"

#include <errno.h>
#include <reent.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static_assert(sizeof(struct __sFILE_fake) == 32 && sizeof(FILE) == 104,
              "not the layout of the linked library's streams");

extern "C" {

/* What stdin, stdout and stderr name before the first use of stdio: all
 * zero, no buffer; the library replaces them by the real streams. */
const struct __sFILE_fake __sf_fake_stdin = {};
const struct __sFILE_fake __sf_fake_stdout = {};
const struct __sFILE_fake __sf_fake_stderr = {};
}

namespace {

/* Records allocated at a time when every one is in use. */
constexpr int streams_per_glue = 4;

/* Nothing buffered, nothing to read or write, not line buffered. */
void clear_buffering(FILE *fp)
{
    fp->_p = nullptr;
    fp->_r = 0;
    fp->_w = 0;
    fp->_flags2 = 0;
    fp->_bf._base = nullptr;
    fp->_bf._size = 0;
    fp->_lbfsize = 0;
    memset(&fp->_mbstate, 0, sizeof(fp->_mbstate));
}

/* Line-buffered stdout and unbuffered stderr, whatever the descriptor is:
 * there is no way to ask whether it is a terminal. `fp` is a record just
 * reserved, its buffering cleared. */
__attribute__((noinline)) void open_standard_stream(FILE *fp, int flags, int file)
{
    fp->_flags = static_cast<short>(flags);
    fp->_file = static_cast<short>(file);
    fp->_cookie = fp;
    fp->_read = __sread;
    fp->_write = __swrite;
    fp->_seek = __sseek;
    fp->_close = __sclose;
}

/* Calls `call` on every open stream of `ptr`'s table (in use beyond the
 * reservation, with a descriptor); the results or'ed together. */
template <typename Call> int walk_open_streams(struct _reent *ptr, Call call)
{
    int result = 0;
    for (struct _glue *glue = &ptr->__sglue; glue != nullptr; glue = glue->_next) {
        for (int i = 0; i < glue->_niobs; i++) {
            FILE *fp = &glue->_iobs[i];
            if (static_cast<unsigned short>(fp->_flags) > 1 && fp->_file != -1) {
                result |= call(fp);
            }
        }
    }
    return result;
}

}

extern "C" {

void __sinit(struct _reent *s)
{
    if (s->__sdidinit) {
        return;
    }
    s->__cleanup = _cleanup_r;
    s->__sglue._next = nullptr;
    s->__sglue._niobs = 0;
    s->__sglue._iobs = nullptr;
    /* __sfp sets up the global context first; this keeps it from
     * starting again on the context being set up. */
    if (s == _GLOBAL_REENT) {
        s->__sdidinit = 1;
    }
    s->_stdin = __sfp(s);
    s->_stdout = __sfp(s);
    s->_stderr = __sfp(s);
    open_standard_stream(s->_stdin, __SRD, 0);
    open_standard_stream(s->_stdout, __SWR | __SLBF, 1);
    open_standard_stream(s->_stderr, __SRW | __SNBF, 2);
    s->__sdidinit = 1;
}

struct _glue *__sfmoreglue(struct _reent *d, int n)
{
    /* The records follow their list entry in the same block. */
    auto *glue = static_cast<struct _glue *>(_malloc_r(d, sizeof(struct _glue) + n * sizeof(FILE)));
    if (glue == nullptr) {
        return nullptr;
    }
    glue->_next = nullptr;
    glue->_niobs = n;
    glue->_iobs = reinterpret_cast<FILE *>(glue + 1);
    /* Fresh memory, zeroed word by word: a memset call would link the
     * library's memset, ten times this loop's size, into every image, so
     * the empty statement keeps the compiler from making the loop one. */
    static_assert(sizeof(FILE) % sizeof(uint32_t) == 0);
    auto *word = reinterpret_cast<uint32_t *>(glue->_iobs);
    for (size_t i = 0; i < n * sizeof(FILE) / sizeof(uint32_t); ++i) {
        word[i] = 0;
        asm volatile("" ::: "memory");
    }
    return glue;
}

/* A free record, reserved (flags 1, no descriptor) for the caller to open;
 * null with ENOMEM when no more can be allocated. */
FILE *__sfp(struct _reent *d)
{
    struct _reent *const global = _GLOBAL_REENT;
    __sinit(global);
    for (struct _glue *glue = &global->__sglue;; glue = glue->_next) {
        FILE *fp = glue->_iobs;
        for (int n = glue->_niobs; n > 0; n--, fp++) {
            if (fp->_flags == 0) {
                clear_buffering(fp);
                fp->_flags = 1;
                fp->_file = -1;
                fp->_ub._base = nullptr;
                fp->_ub._size = 0;
                fp->_lb._base = nullptr;
                fp->_lb._size = 0;
                return fp;
            }
        }
        if (glue->_next == nullptr &&
            (glue->_next = __sfmoreglue(d, streams_per_glue)) == nullptr) {
            d->_errno = ENOMEM;
            return nullptr;
        }
    }
}

int _fwalk(struct _reent *ptr, int (*function)(FILE *))
{
    return walk_open_streams(ptr, [function](FILE *fp) { return function(fp); });
}

int _fwalk_reent(struct _reent *ptr, int (*function)(struct _reent *, FILE *))
{
    return walk_open_streams(ptr, [ptr, function](FILE *fp) { return function(ptr, fp); });
}

/* At exit: every open stream is flushed. */
void _cleanup_r(struct _reent *ptr)
{
    walk_open_streams(ptr, [ptr](FILE *fp) { return _fflush_r(ptr, fp); });
}

void _cleanup(void)
{
    _cleanup_r(_GLOBAL_REENT);
}

/* The library is built without locks: these stay empty, and so does
 * locking every stream. */
void __sfp_lock_acquire(void)
{
}

void __sfp_lock_release(void)
{
}

void __sinit_lock_acquire(void)
{
}

void __sinit_lock_release(void)
{
}

void __fp_lock_all(void)
{
}

void __fp_unlock_all(void)
{
}
}
