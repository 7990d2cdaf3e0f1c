/*
 * The C library layer on the target: the errno the first output leaves, the
 * first heap address, an allocator run dry at the end of RAM, the
 * buffering of standard output and standard error, the system layer's
 * gathered stream write on every kind of stream, flushing (the console
 * streams, and streams with hooks of their own for every path a flush
 * takes), the table of stream records, the buffer a stream gets at its
 * first use, a stream made ready for writing, and the byte putc cannot
 * place without help.
 */
#include <errno.h>
#include <reent.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include "stdio_internals.h"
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

/* While `fake_fstat_mode` is non-zero, fstat answers with it for every
 * descriptor and isatty with `fake_isatty`; the calls are counted. */
static mode_t fake_fstat_mode;
static int fake_isatty;
static unsigned isatty_calls;

int __real__fstat_r(struct _reent *r, int fd, struct stat *st);
int __real__isatty_r(struct _reent *r, int fd);

int __wrap__fstat_r(struct _reent *r, int fd, struct stat *st)
{
    if (fake_fstat_mode == 0) {
        return __real__fstat_r(r, fd, st);
    }
    memset(st, 0, sizeof(*st));
    st->st_mode = fake_fstat_mode;
    return 0;
}

int __wrap__isatty_r(struct _reent *r, int fd)
{
    isatty_calls++;
    return fake_fstat_mode == 0 ? __real__isatty_r(r, fd) : fake_isatty;
}

static const char *yes_no(int condition)
{
    return condition ? "yes" : "no";
}

static void first_heap_address(void)
{
    printf("heap calls before main:");
    for (unsigned i = 0; i < sbrk_count && i < SBRK_CALLS_KEPT; i++) {
        printf(" %d", (int)sbrk_calls[i].incr);
    }
    printf("\n");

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
    for (size_t size = 4096; size >= 8 && count < MAX_BLOCKS;) {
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
        inside = inside && (uintptr_t)blocks[b] >= (uintptr_t)&_sheap &&
                 (uintptr_t)(blocks[b] + block_sizes[b]) <= (uintptr_t)&_eheap;
    }
    char *brk = __real__sbrk_r(_REENT, 0);

    printf("malloc at the end of the heap: NULL, errno %d\n", failed_errno);
    printf("blocks intact: %s\n", yes_no(intact));
    printf("blocks inside the heap: %s\n", yes_no(inside));
    printf("break at most _eheap, less than 64 bytes below it: %s\n",
           yes_no(brk <= &_eheap && &_eheap - brk < 64));

    /* The first block of stream records has one left; the next takes a
     * block of its own, which the heap no longer has. */
    FILE *last = __sfp(_REENT);
    errno = 0;
    FILE *none = __sfp(_REENT);
    printf("stream records with the heap used up: %s, then %s, errno %d\n", last ? "one" : "none",
           none ? "another" : "NULL", errno);
    last->_flags = 0;

    /* No buffer to be had: unbuffered, but a string stream is left alone. */
    static FILE starved; /* static, as every FILE here: frames stay small */
    starved._flags = __SWR | __SLBF;
    starved._file = -1;
    __smakebuf_r(_REENT, &starved);
    static FILE starved_string;
    starved_string._flags = __SWR | __SSTR;
    starved_string._file = -1;
    __smakebuf_r(_REENT, &starved_string);
    printf("buffer with the heap used up: size %d, flags 0x%x, own byte %s; string stream flags "
           "0x%x, buffer %s\n",
           starved._bf._size, starved._flags,
           yes_no(starved._bf._base == starved._nbuf && starved._p == starved._nbuf),
           starved_string._flags, starved_string._bf._base == NULL ? "none" : "set");
    static FILE starved_growing;
    starved_growing._flags = __SWR | __SSTR | __SMBF;
    starved_growing._file = -1;
    errno = 0;
    int setup = __swsetup_r(_REENT, &starved_growing);
    printf("growing string stream made ready with the heap used up: %d, errno %d, flags 0x%x\n",
           setup, errno, starved_growing._flags);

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
    static FILE fixed;
    fixed._flags = __SWR | __SSTR;
    fixed._bf._base = fixed._p = (unsigned char *)text;
    fixed._bf._size = fixed._w = 8;
    int cut = gathered(&fixed, "abcde", "fghij");
    printf("fixed string stream: \"%s\", status %d\n", text, cut);

    /* One that would have to grow is refused, not overrun. */
    static FILE growing;
    growing = fixed;
    growing._flags = __SWR | __SSTR | __SMBF;
    growing._p = growing._bf._base;
    growing._w = 8;
    int grown = gathered(&growing, "abcde", "fghij");
    printf("growing string stream: status %d, error %s\n", grown, yes_no(growing._flags & __SERR));
}

/* The hooks of a hand-made stream: each call is recorded, and each answers
 * from the case's script. */
static struct {
    int write_limit;    /* most bytes one write takes */
    int write_fails_at; /* this call (from 1) returns 0; 0: never */
    long seek_results[2];
    int seek_errnos[2];
    char calls[96];
    int call_count;
} hooks;

static void record(const char *format, long a, long b)
{
    size_t used = strlen(hooks.calls);
    snprintf(hooks.calls + used, sizeof(hooks.calls) - used, format, a, b);
}

static int hook_write(struct _reent *r, void *cookie, const char *data, int len)
{
    (void)r;
    (void)cookie;
    (void)data;
    hooks.call_count++;
    if (hooks.call_count == hooks.write_fails_at) {
        record(" write %ld:fail", len, 0);
        return 0;
    }
    int n = len < hooks.write_limit ? len : hooks.write_limit;
    record(" write %ld:%ld", len, n);
    return n;
}

static _fpos_t hook_seek(struct _reent *r, void *cookie, _fpos_t offset, int whence)
{
    (void)cookie;
    int i = hooks.call_count++;
    record(whence == SEEK_CUR ? " seek cur %ld" : " seek set %ld", offset, 0);
    if (hooks.seek_errnos[i] != 0) {
        r->_errno = hooks.seek_errnos[i];
    }
    return hooks.seek_results[i];
}

struct flush_case {
    const char *name;
    int flags;
    int pending;     /* written bytes held, or read bytes not yet taken */
    int pushed_back; /* bytes in a separate push-back buffer */
    int write_limit;
    int write_fails_at;
    int seekable;
    long seek_results[2];
    int seek_errnos[2];
};

/* Every path of a flush, from the hooks' side: what they are asked, what
 * the flush returns and leaves in the stream, and errno (set to 99 first). */
static void flush_cases(void)
{
    static const struct flush_case cases[] = {
        {"full buffer, short writes", __SWR, 10, 0, 4, 0, 0, {0}, {0}},
        {"line buffered", __SWR | __SLBF, 3, 0, 8, 0, 0, {0}, {0}},
        {"write fails", __SWR, 10, 0, 4, 2, 0, {0}, {0}},
        {"nothing written", __SWR, 0, 0, 4, 0, 0, {0}, {0}},
        {"no flags", 0, 3, 0, 4, 0, 0, {0}, {0}},
        {"read, seekable", __SRD, 5, 0, 0, 0, 1, {100, 95}, {0}},
        {"read, pushed back", __SRD, 5, 2, 0, 0, 1, {100, 93}, {0}},
        {"read, known offset", __SRD | __SOFF, 5, 0, 0, 0, 1, {44}, {0}},
        {"read, known offset, seek back refused", __SRD | __SOFF, 5, 0, 0, 0, 1, {-1}, {EINVAL}},
        {"read, pipe", __SRD, 5, 0, 0, 0, 1, {-1}, {ESPIPE}},
        {"read, no device", __SRD, 5, 0, 0, 0, 1, {-1}, {ENODEV}},
        {"read, -1 as a position", __SRD, 5, 0, 0, 0, 1, {-1, 7}, {0}},
        {"read, seek back refused", __SRD, 5, 0, 0, 0, 1, {100, -1}, {0, EINVAL}},
        {"read, seek back fails", __SRD, 5, 0, 0, 0, 1, {100, -1}, {0, EIO}},
        {"read, nothing buffered", __SRD, 0, 0, 0, 0, 1, {100}, {0}},
        {"read, not seekable", __SRD, 5, 0, 0, 0, 0, {0}, {0}},
    };
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); i++) {
        const struct flush_case *c = &cases[i];
        static unsigned char buffer[16];
        memset(&hooks, 0, sizeof(hooks));
        hooks.write_limit = c->write_limit;
        hooks.write_fails_at = c->write_fails_at;
        memcpy(hooks.seek_results, c->seek_results, sizeof(hooks.seek_results));
        memcpy(hooks.seek_errnos, c->seek_errnos, sizeof(hooks.seek_errnos));

        static FILE fp;
        memset(&fp, 0, sizeof(fp));
        fp._flags = (short)c->flags;
        fp._bf._base = buffer;
        fp._bf._size = sizeof(buffer);
        fp._cookie = &fp;
        fp._write = hook_write;
        fp._seek = c->seekable ? hook_seek : NULL;
        fp._offset = 50;
        if (c->flags & __SRD) {
            fp._p = buffer + 4;
            fp._r = c->pending;
        }
        else {
            fp._p = buffer + c->pending;
            fp._w = 1;
        }
        if (c->pushed_back) {
            fp._ub._base = malloc(8);
            fp._ur = c->pushed_back;
        }

        errno = 99;
        int result = fflush(&fp);
        printf("%s: %d, errno %d,%s; left r %d w %d p %+d%s\n", c->name, result, errno,
               hooks.calls[0] ? hooks.calls : " no calls", fp._r, fp._w, (int)(fp._p - buffer),
               (fp._flags & __SERR) ? ", error" : "");
        if (c->flags & __SOFF) {
            printf("  offset %ld\n", (long)fp._offset);
        }
        if (c->pushed_back) {
            printf("  push-back buffer released: %s\n", yes_no(fp._ub._base == NULL));
        }
    }
}

/* Records are reserved until opened, taken from a further block of four
 * once the first is used up, reused once free, and walked, while open, by
 * a flush of every stream. */
static void stream_records(void)
{
    FILE *records[5];
    int reserved = 1;
    for (int i = 0; i < 5; i++) {
        records[i] = __sfp(_REENT);
        reserved = reserved && records[i]->_flags == 1 && records[i]->_file == -1;
    }
    /* The standard streams hold the first three of the first block. */
    int one_block = records[0] == stderr + 1 && records[1] != records[0] + 1;
    for (int i = 2; i < 5; i++) {
        one_block = one_block && records[i] == records[i - 1] + 1;
    }
    printf("5 records: reserved %s, the last of the first block then a new block of 4 %s\n",
           yes_no(reserved), yes_no(one_block));

    static unsigned char buffer[8];
    memset(&hooks, 0, sizeof(hooks));
    hooks.write_limit = 8;
    for (int i = 0; i < 5; i++) {
        /* Open with text held, but for one left reserved and one without a descriptor. */
        records[i]->_flags = i == 1 ? 1 : __SWR;
        records[i]->_file = i == 2 ? -1 : 3;
        records[i]->_bf._base = buffer;
        records[i]->_bf._size = sizeof(buffer);
        records[i]->_p = buffer + 1 + i;
        records[i]->_cookie = records[i];
        records[i]->_write = hook_write;
    }
    int all = fflush(NULL);
    printf("fflush(NULL): %d,%s\n", all, hooks.calls);

    for (int i = 0; i < 5; i++) {
        records[i]->_flags = 0;
    }
    printf("first free record reused: %s\n", yes_no(__sfp(_REENT) == records[0]));
    records[0]->_flags = 0;
}

/* A stream made ready for writing: leaving reading, its buffer, putc's
 * room, and the streams it refuses. */
static void write_setup(void)
{
    static const struct {
        const char *name;
        int flags;
        int buffered;    /* has a 16-byte buffer already */
        int pushed_back; /* 1: an allocated push-back buffer, 2: the one inside the stream */
    } cases[] = {
        {"reading, pushed back", __SRW | __SRD | __SEOF, 1, 1},
        {"reading, pushed back inside", __SRW | __SRD, 1, 2},
        {"open for both, neither yet", __SRW, 1, 0},
        {"no buffer yet", __SWR, 0, 0},
        {"line buffered, no buffer yet", __SWR | __SLBF, 0, 0},
        {"unbuffered", __SWR | __SNBF, 0, 0},
        {"fixed string stream without buffer", __SWR | __SSTR, 0, 0},
        {"growing string stream", __SWR | __SSTR | __SMBF, 0, 0},
        {"not open for writing", __SRD, 1, 0},
    };
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); i++) {
        static unsigned char buffer[16];
        static FILE fp;
        memset(&fp, 0, sizeof(fp));
        fp._flags = (short)cases[i].flags;
        fp._file = -1;
        if (cases[i].buffered) {
            fp._bf._base = buffer;
            fp._bf._size = sizeof(buffer);
            fp._p = buffer + 2;
            fp._r = 3;
        }
        if (cases[i].pushed_back) {
            fp._ub._base = cases[i].pushed_back == 1 ? malloc(8) : fp._ubuf;
            fp._ur = 1;
        }
        errno = 0;
        int result = __swsetup_r(_REENT, &fp);
        printf("%s: %d, errno %d, flags 0x%x, w %d, lbfsize %d, r %d, at base %s, push-back %s\n",
               cases[i].name, result, errno, fp._flags, fp._w, fp._lbfsize, fp._r,
               yes_no(fp._p == fp._bf._base), fp._ub._base == NULL ? "none" : "kept");
        if (fp._flags & __SMBF) {
            free(fp._bf._base);
        }
    }
    printf("stdout's stand-in: %d\n", __swsetup_r(_REENT, (FILE *)&__sf_fake_stdout));
}

/* The slow path of putc. */
int __swbuf_r(struct _reent *ptr, int c, FILE *fp);

/* putc's slow path: flushing before a byte when the buffer is full and
 * after one that fills it or ends a line of a line-buffered stream, a
 * stream that cannot be written, and stdout named before stdio was set up. */
static void putc_slow_path(void)
{
    static const struct {
        const char *name;
        int flags;
        int held; /* bytes already in the 4-byte buffer */
        int c;
        int write_fails_at;
    } cases[] = {
        {"full buffer", __SWR, 4, 'x', 0},
        {"byte that fills it", __SWR, 3, 'x', 0},
        {"room left", __SWR, 1, 'x', 0},
        {"line end, line buffered", __SWR | __SLBF, 1, '\n', 0},
        {"line end, fully buffered", __SWR, 1, '\n', 0},
        {"byte above 255", __SWR, 1, 0x178, 0},
        {"flush before fails", __SWR, 4, 'x', 1},
        {"flush after fails", __SWR, 3, 'x', 1},
        {"read only", __SRD, 0, 'x', 0},
    };
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); i++) {
        static unsigned char buffer[4];
        memset(&hooks, 0, sizeof(hooks));
        hooks.write_limit = 8;
        hooks.write_fails_at = cases[i].write_fails_at;
        static FILE fp;
        memset(&fp, 0, sizeof(fp));
        fp._flags = (short)cases[i].flags;
        fp._file = 3;
        fp._bf._base = buffer;
        fp._bf._size = sizeof(buffer);
        fp._p = buffer + cases[i].held;
        fp._lbfsize = (cases[i].flags & __SLBF) ? -4 : 0;
        fp._cookie = &fp;
        fp._write = hook_write;
        errno = 0;
        int result = __swbuf_r(_REENT, cases[i].c, &fp);
        printf("%s: %d, errno %d,%s; left w %d p %+d%s\n", cases[i].name, result, errno,
               hooks.calls[0] ? hooks.calls : " no calls", fp._w, (int)(fp._p - buffer),
               (fp._flags & __SERR) ? ", error" : "");
    }
    int result = __swbuf_r(_REENT, '!', (FILE *)&__sf_fake_stdout);
    printf(" <- stdout before set-up: %d\n", result);
}

/* The buffer a stream gets: its size, the flags it leaves, and whether the
 * descriptor was asked if it is a terminal. */
static void stream_buffers(void)
{
    static const struct {
        const char *name;
        int flags;
        int file;
        mode_t mode; /* what fstat answers; 0: it fails, as the system's does */
        int isatty;
    } cases[] = {
        {"no descriptor", __SWR, -1, 0, 0},
        {"growing string stream", __SWR | __SSTR | __SMBF, -1, 0, 0},
        {"unbuffered", __SWR | __SNBF, 3, 0, 0},
        {"descriptor without fstat", __SWR | __SLBF, 1, 0, 0},
        {"character device, a terminal", __SWR, 5, S_IFCHR, 1},
        {"character device, no terminal", __SWR, 5, S_IFCHR, 0},
        {"regular file", __SWR, 5, S_IFREG, 1},
    };
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); i++) {
        static FILE fp;
        memset(&fp, 0, sizeof(fp));
        fp._flags = (short)cases[i].flags;
        fp._file = (short)cases[i].file;
        fake_fstat_mode = cases[i].mode;
        fake_isatty = cases[i].isatty;
        isatty_calls = 0;
        __smakebuf_r(_REENT, &fp);
        fake_fstat_mode = 0;
        int own_byte = fp._bf._base == fp._nbuf;
        printf("%s: size %d, flags 0x%x, own byte %s, asked isatty %u, at base %s\n", cases[i].name,
               fp._bf._size, fp._flags, yes_no(own_byte), isatty_calls,
               yes_no(fp._p == fp._bf._base));
        if (!own_byte) {
            free(fp._bf._base);
        }
    }
}

/* The console: text held in standard output goes out at a flush. */
static void console_flushes(void)
{
    printf("flushed by fflush(stdout), ");
    int out = fflush(stdout);
    uart_stdio_write("direct line\n", 12);
    printf("flushed by fflush(NULL), ");
    int all = fflush(NULL);
    uart_stdio_write("direct line\n", 12);
    printf("status %d, %d; stdin %d, stderr %d\n", out, all, fflush(stdin), fflush(stderr));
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
    console_flushes();
    flush_cases();
    stream_records();
    stream_buffers();
    write_setup();
    putc_slow_path();
    return 0;
}
