/*
 * Circular index record of the message module: free-running read and write
 * counts and the mask that turns a count into an index of a power-of-two
 * sized queue.
 */
#ifndef CIB_H
#define CIB_H

#ifdef __cplusplus
extern "C" {
#endif

typedef struct {
    unsigned int read_count;
    unsigned int write_count;
    unsigned int mask;
} cib_t;

/* A queue of size 0 gets the all-ones mask. */
#define CIB_INIT(SIZE)                                                                             \
    {                                                                                              \
        0, 0, (unsigned int)(SIZE)-1                                                               \
    }

static inline void cib_init(cib_t *cib, unsigned int size)
{
    cib_t empty = CIB_INIT(size);
    *cib = empty;
}

#ifdef __cplusplus
}
#endif

#endif /* CIB_H */
