/*
 * Yield switch: the main thread and a second thread of the same priority
 * hand the processor to each other with thread_yield, ROUNDS times each.
 */
#include <stdio.h>

#include "thread.h"

#define ROUNDS 1100

static char other_stack[THREAD_STACKSIZE_DEFAULT];

/* Hot, as the kernel's paths it exercises: it lies beside them in flash, so
 * that the figure does not depend on where the rest of the image puts it
 * in the instruction cache. */
__attribute__((hot)) static void *yield_rounds(void *arg)
{
    (void)arg;
    for (int i = 0; i < ROUNDS; i++) {
        thread_yield();
    }
    return NULL;
}

int main(void)
{
    thread_create(other_stack, sizeof(other_stack), THREAD_PRIORITY_MAIN, THREAD_CREATE_WOUT_YIELD,
                  yield_rounds, NULL, "yield");
    yield_rounds(NULL);
    puts("bench-yield: done");
    return 0;
}
