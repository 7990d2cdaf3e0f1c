/*
 * The hooks beneath the C library. There is one console and no file system:
 * every descriptor is the console, file control fails, and the heap grows
 * from the end of .bss to the end of RAM.
 */
#include <errno.h>
#include <reent.h>
#include <stddef.h>
#include <stdint.h>
#include <sys/stat.h>

#include "irq.h"
#include "uart_stdio.h"

#ifdef __arm__
static_assert(ENOMEM == 12 && ENODEV == 19);
#endif

extern "C" {

/* Heap bounds from the memory layout; only their addresses count. */
extern char _sheap;
extern char _eheap;

/* The first byte not yet handed out. Starts 4 bytes into the heap. */
constinit char *heap_top = &_sheap + 4;

void _init(void)
{
    uart_stdio_init();
}

void *_sbrk_r(struct _reent *r, ptrdiff_t incr)
{
    const unsigned int state = irq_disable();

    char *res = heap_top;
    const uintptr_t brk = reinterpret_cast<uintptr_t>(heap_top) + static_cast<uintptr_t>(incr);
    if (brk > reinterpret_cast<uintptr_t>(&_eheap) || brk < reinterpret_cast<uintptr_t>(&_sheap)) {
        r->_errno = ENOMEM;
        res = reinterpret_cast<char *>(-1);
    }
    else {
        heap_top = reinterpret_cast<char *>(brk);
    }

    irq_restore(state);
    return res;
}

_ssize_t _read_r(struct _reent *, int, void *buffer, size_t count)
{
    return uart_stdio_read(static_cast<char *>(buffer), static_cast<int>(count));
}

_ssize_t _write_r(struct _reent *, int, const void *data, size_t count)
{
    return uart_stdio_write(static_cast<const char *>(data), static_cast<int>(count));
}

int _close_r(struct _reent *r, int)
{
    r->_errno = ENODEV;
    return -1;
}

_off_t _lseek_r(struct _reent *r, int, _off_t, int)
{
    r->_errno = ENODEV;
    return -1;
}

int _fstat_r(struct _reent *r, int, struct stat *)
{
    r->_errno = ENODEV;
    return -1;
}

int _isatty_r(struct _reent *r, int fd)
{
    r->_errno = 0;
    return static_cast<unsigned int>(fd) <= 2 ? 1 : 0;
}
}
