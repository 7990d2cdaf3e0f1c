/*
 * Lock-free single-producer single-consumer byte ring buffer. Each side
 * writes only its own counter and moves the byte before publishing the
 * counter; compiler fences keep that order (one core: no barrier needed).
 */
#include "tsrb.h"

#include <atomic>

namespace {

void _push(tsrb_t *rb, char c)
{
    const unsigned int writes = rb->writes;
    rb->buf[writes & (rb->size - 1)] = c;
    std::atomic_signal_fence(std::memory_order_release);
    rb->writes = writes + 1;
}

char _pop(tsrb_t *rb)
{
    const unsigned int reads = rb->reads;
    std::atomic_signal_fence(std::memory_order_acquire);
    const char c = rb->buf[reads & (rb->size - 1)];
    std::atomic_signal_fence(std::memory_order_release);
    rb->reads = reads + 1;
    return c;
}

}

extern "C" [[gnu::hot]] int tsrb_get(tsrb_t *rb, char *dst, size_t n)
{
    size_t remaining = n;
    /* Emptiness is tested afresh for every byte, so bytes added meanwhile
     * are taken too. */
    while (remaining > 0 && !tsrb_empty(rb)) {
        *dst++ = _pop(rb);
        --remaining;
    }
    return static_cast<int>(n - remaining);
}

extern "C" [[gnu::hot]] int tsrb_add_one(tsrb_t *rb, char c)
{
    if (tsrb_full(rb)) {
        return -1;
    }
    _push(rb, c);
    return 0;
}
