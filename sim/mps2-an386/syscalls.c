// newlib nano's system interface on semihosting: stdout and stderr go to the
// console, the heap grows from the end of .bss, exit ends the run with its
// status. Without rdimon, nothing asks the host for a heap, a command line or
// a features file.
#include "runtime.h"

#include <errno.h>
#include <stddef.h>
#include <sys/stat.h>

extern char __heap_start[], __heap_end[];

// Called by __libc_init_array: no .init/.fini content in these images.
void _init(void) {}
void _fini(void) {}

// SYS_WRITE needs a handle from SYS_OPEN(":tt") on QEMU (handle 1 is not the
// console there), so text goes out as NUL-terminated chunks through SYS_WRITE0
// and a NUL byte through SYS_WRITEC.
int _write(int fd, const char* buf, int len) {
    if (fd != 1 && fd != 2) {
        errno = EBADF;
        return -1;
    }
    char chunk[128];
    size_t used = 0;
    for (int i = 0; i <= len; i++) {
        if (i == len || buf[i] == '\0' || used == sizeof chunk - 1) {
            chunk[used] = '\0';
            if (used) sh_write0(chunk);
            used = 0;
        }
        if (i < len && buf[i] == '\0')
            sh_writec('\0');
        else if (i < len)
            chunk[used++] = buf[i];
    }
    return len;
}

int _read(int fd, char* buf, int len) {
    (void)fd, (void)buf, (void)len;
    return 0;
}

void* _sbrk(ptrdiff_t incr) {
    static char* brk = __heap_start;
    if (incr > __heap_end - brk || incr < __heap_start - brk) {
        errno = ENOMEM;
        return (void*)-1;
    }
    char* old = brk;
    brk += incr;
    return old;
}

int _close(int fd) {
    (void)fd;
    return -1;
}

int _fstat(int fd, struct stat* st) {
    (void)fd;
    st->st_mode = S_IFCHR;
    return 0;
}

int _isatty(int fd) { return fd <= 2; }

int _lseek(int fd, int offset, int whence) {
    (void)fd, (void)offset, (void)whence;
    return 0;
}

int _getpid(void) { return 1; }

int _kill(int pid, int sig) {
    (void)pid, (void)sig;
    errno = EINVAL;
    return -1;
}

void _exit(int status) { sh_exit(status); }
