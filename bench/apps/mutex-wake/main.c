/*
 * Wake by mutex: a more urgent thread sleeps on a mutex; the main thread
 * unlocks it ROUNDS times, each time handing the lock over and being
 * preempted until the urgent thread blocks on the mutex again.
 */
#include <stdio.h>

#include "mutex.h"
#include "thread.h"

#define ROUNDS 1100

static char waiter_stack[THREAD_STACKSIZE_DEFAULT];
static mutex_t wake = MUTEX_INIT;

/* Hot, as the kernel's paths it exercises: it lies beside them in flash, so
 * that the figure does not depend on where the rest of the image puts it
 * in the instruction cache. */
__attribute__((hot)) static void *wait_forever(void *arg)
{
    (void)arg;
    for (;;) {
        mutex_lock(&wake);
    }
    return NULL;
}

__attribute__((hot, noinline)) static void unlock_rounds(void)
{
    for (int i = 0; i < ROUNDS; i++) {
        mutex_unlock(&wake);
    }
}

int main(void)
{
    /* Runs at once: takes the unlocked mutex, then blocks on it. */
    thread_create(waiter_stack, sizeof(waiter_stack), THREAD_PRIORITY_MAIN - 1, 0, wait_forever,
                  NULL, "waiter");
    unlock_rounds();
    puts("bench-mutex-wake: done");
    return 0;
}
