/*
 * settle(): the caller sleeps on `gate`; a waker thread at SETTLE_PRIORITY
 * runs only once every more urgent thread is blocked or gone, and hands
 * `gate` back. `go` keeps the waker asleep between two settles, so it never
 * unlocks `gate` while the caller waits for something else.
 */
#include "settle.h"

#include <stddef.h>

#include "kernel_defines.h"
#include "mutex.h"
#include "thread.h"

static mutex_t gate = MUTEX_INIT;
static mutex_t go = MUTEX_INIT;
static char waker_stack[512];

/* Never returns: it only ever sleeps on `go` and hands `gate` back. */
static NORETURN void *waker(void *arg)
{
    (void)arg;
    for (;;) {
        mutex_lock(&go);
        mutex_unlock(&gate);
    }
}

void settle(void)
{
    static int started;

    if (!started) {
        started = 1;
        mutex_lock(&gate);
        mutex_lock(&go);
        thread_create(waker_stack, sizeof(waker_stack), SETTLE_PRIORITY, 0, waker, NULL, "waker");
    }
    mutex_unlock(&go);
    mutex_lock(&gate);
}
