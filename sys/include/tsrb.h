/*
 * Lock-free byte ring buffer for one producer and one consumer in different
 * contexts (an interrupt handler and a thread). The counters run freely and
 * wrap; the capacity must be a power of two.
 */
#ifndef TSRB_H
#define TSRB_H

#include <stdbool.h>
#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct tsrb {
    char *buf;                    /* storage, owned by the user */
    unsigned int size;            /* capacity in bytes, a power of two */
    volatile unsigned int reads;  /* bytes ever taken; written by the consumer */
    volatile unsigned int writes; /* bytes ever added; written by the producer */
} tsrb_t;

/* `BUF` must be an array: its size is the capacity. */
#define TSRB_INIT(BUF)                                                                             \
    {                                                                                              \
        (BUF), sizeof(BUF), 0, 0                                                                   \
    }

static inline bool tsrb_empty(const tsrb_t *rb)
{
    return rb->reads == rb->writes;
}

static inline bool tsrb_full(const tsrb_t *rb)
{
    return rb->writes - rb->reads == rb->size;
}

/* Consumer: copies up to `n` bytes, oldest first; returns how many. */
int tsrb_get(tsrb_t *rb, char *dst, size_t n);

/* Producer: appends `c`; returns 0, or -1 when full (then `c` is dropped). */
int tsrb_add_one(tsrb_t *rb, char c);

#ifdef __cplusplus
}
#endif

#endif /* TSRB_H */
