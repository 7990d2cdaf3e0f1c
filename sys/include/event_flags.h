/*
 * Event flags: a word of bits that threads and interrupt handlers set, and
 * threads wait on, for any or for all of a mask. A wait that is satisfied
 * consumes the bits of its mask that it was given: they are cleared as the
 * waiter wakes, so each setting of a bit wakes one waiter for it.
 */
#ifndef EVENT_FLAGS_H
#define EVENT_FLAGS_H

#include <stdint.h>

#include "list.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct {
    list_node_t waiters; /* most urgent first */
    uint32_t flags;      /* bits set and not yet consumed */
} event_flags_t;

#define EVENT_FLAGS_INIT                                                                           \
    {                                                                                              \
        {NULL}, 0                                                                                  \
    }

void event_flags_init(event_flags_t *event);

/*
 * Sets the bits of `mask`, then wakes, most urgent first, every waiter whose
 * condition now holds, each consuming its bits. Callable from threads and
 * handlers.
 */
void event_flags_set(event_flags_t *event, uint32_t mask);

/* Clears the bits of `mask`; returns the flags as they were. */
uint32_t event_flags_clear(event_flags_t *event, uint32_t mask);

/* The flags now set. */
uint32_t event_flags_get(const event_flags_t *event);

/*
 * Waits until at least one bit of `mask` is set (any), or all of them
 * (all), consumes them and stores them in `*got` (which may be null).
 * Returns 0; -EINVAL for a null event or an empty mask; -EPERM from a
 * handler. Thread code only.
 */
int event_flags_wait_any(event_flags_t *event, uint32_t mask, uint32_t *got);
int event_flags_wait_all(event_flags_t *event, uint32_t mask, uint32_t *got);

/* The waits without waiting: -EAGAIN when the condition does not hold.
 * Callable from anywhere. */
int event_flags_try_wait_any(event_flags_t *event, uint32_t mask, uint32_t *got);
int event_flags_try_wait_all(event_flags_t *event, uint32_t mask, uint32_t *got);

/* The waits giving up after `timeout_us` with -ETIMEDOUT, consuming
 * nothing (0: only try, -EAGAIN); -ERANGE for a timeout the timer service
 * refuses. Need `USEMODULE += timer`. */
int event_flags_wait_any_timeout(event_flags_t *event, uint32_t mask, uint32_t *got,
                                 uint64_t timeout_us);
int event_flags_wait_all_timeout(event_flags_t *event, uint32_t mask, uint32_t *got,
                                 uint64_t timeout_us);

#ifdef __cplusplus
}
#endif

#endif /* EVENT_FLAGS_H */
