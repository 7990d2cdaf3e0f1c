/*
 * The C library layer on the target: the errno the first output leaves, the
 * first heap address, an allocator run dry at the end of RAM, the
 * buffering of standard output and standard error, and the system layer's
 * gathered stream write on every kind of stream.
 */
#include <errno.h>
#include <reent.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "uart_stdio.h"

extern char _sheap;
extern char _eheap;
extern char _eram;

/* Calls of _sbrk_r, in order; the first ones come from the banner's printf. */
#define SBRK_CALLS_KEPT 8
static struct {
    ptrdiff_t incr;
    char *result;
} sbrk_calls[SBRK_CALLS_KEPT];
static unsigned sbrk_count;

void *__real__sbrk_r(struct _reent *r, ptrdiff_t incr);

void *__wrap__sbrk_r(struct _reent *r, ptrdiff_t incr)
{
    char *result = __real__sbrk_r(r, incr);
    if (sbrk_count < SBRK_CALLS_KEPT) {
        sbrk_calls[sbrk_count].incr = incr;
        sbrk_calls[sbrk_count].result = result;
    }
    sbrk_count++;
    return result;
}

static const char *yes_no(int condition)
{
    return condition ? "yes" : "no";
}

static void first_heap_address(void)
{
    for (unsigned i = 0; i < sbrk_count && i < SBRK_CALLS_KEPT; i++) {
        if (sbrk_calls[i].incr > 0) {
            printf("first heap address: _sheap + %d\n", (int)(sbrk_calls[i].result - &_sheap));
            return;
        }
    }
    puts("first heap address: no allocation seen");
}

/* Fills a block with a pattern of its own, so that any overlap shows. */
static uint8_t pattern(unsigned block, size_t offset)
{
    return (uint8_t)(block * 7u + offset);
}

#define MAX_BLOCKS 256
static uint8_t *blocks[MAX_BLOCKS];
static size_t block_sizes[MAX_BLOCKS];

static void exhaust_heap(void)
{
    unsigned count = 0;
    int failed_errno = 0;

    /* Large blocks first, then ever smaller ones into what is left. */
    for (size_t size = 4096; size >= 8 && count < MAX_BLOCKS; ) {
        errno = 0;
        uint8_t *block = malloc(size);
        if (block == NULL) {
            failed_errno = errno;
            size /= 2;
            continue;
        }
        for (size_t i = 0; i < size; i++) {
            block[i] = pattern(count, i);
        }
        blocks[count] = block;
        block_sizes[count] = size;
        count++;
    }

    int intact = 1;
    int inside = 1;
    for (unsigned b = 0; b < count; b++) {
        for (size_t i = 0; i < block_sizes[b]; i++) {
            intact = intact && blocks[b][i] == pattern(b, i);
        }
        inside = inside && (uintptr_t)blocks[b] >= (uintptr_t)&_sheap
                 && (uintptr_t)(blocks[b] + block_sizes[b]) <= (uintptr_t)&_eheap;
    }
    char *brk = __real__sbrk_r(_REENT, 0);

    printf("malloc at the end of the heap: NULL, errno %d\n", failed_errno);
    printf("blocks intact: %s\n", yes_no(intact));
    printf("blocks inside the heap: %s\n", yes_no(inside));
    printf("break at most _eheap, less than 64 bytes below it: %s\n",
           yes_no(brk <= &_eheap && &_eheap - brk < 64));

    for (unsigned b = 0; b < count; b++) {
        free(blocks[b]);
    }
}

/* Standard output holds text back until its newline; standard error does not. */
static void buffering(void)
{
    printf("held until the newline, ");
    uart_stdio_write("direct line\n", 12);
    printf("then released\n");

    fprintf(stderr, "unbuffered, ");
    uart_stdio_write("direct line\n", 12);
}

/* The C library's gathered write, which the system layer provides: reached
 * here through the library's own entry to it. */
struct __siov {
    const void *iov_base;
    size_t iov_len;
};
struct __suio {
    struct __siov *uio_iov;
    int uio_iovcnt;
    int uio_resid;
};
int __sprint_r(struct _reent *ptr, FILE *fp, struct __suio *uio);

static int gathered(FILE *fp, const char *a, const char *b)
{
    struct __siov iov[2] = {{a, strlen(a)}, {b, strlen(b)}};
    struct __suio uio = {iov, 2, (int)(iov[0].iov_len + iov[1].iov_len)};
    return __sprint_r(_REENT, fp, &uio);
}

static void gathered_writes(void)
{
    int out = gathered(stdout, "gathered to stdout: ", "one line\n");
    int err = gathered(stderr, "gathered to stderr: ", "one line\n");
    printf("status %d, %d\n", out, err);

    /* A string stream of 8 bytes, as sprintf makes one: the rest is cut. */
    char text[9] = {0};
    FILE fixed = {0};
    fixed._flags = __SWR | __SSTR;
    fixed._bf._base = fixed._p = (unsigned char *)text;
    fixed._bf._size = fixed._w = 8;
    int cut = gathered(&fixed, "abcde", "fghij");
    printf("fixed string stream: \"%s\", status %d\n", text, cut);

    /* One that would have to grow is refused, not overrun. */
    FILE growing = fixed;
    growing._flags = __SWR | __SSTR | __SMBF;
    growing._p = growing._bf._base;
    growing._w = 8;
    int grown = gathered(&growing, "abcde", "fghij");
    printf("growing string stream: status %d, error %s\n", grown, yes_no(growing._flags & __SERR));
}

int main(void)
{
    /* Read first: nothing may touch errno after the banner. */
    int errno_after_banner = errno;

    printf("errno after the first output: %d\n", errno_after_banner);
    first_heap_address();
    printf("_eheap: 0x%08lx, _eram: 0x%08lx\n", (unsigned long)&_eheap, (unsigned long)&_eram);
    exhaust_heap();
    buffering();
    gathered_writes();
    return 0;
}
