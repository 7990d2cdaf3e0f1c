/*
 * Yield switch on the hard-float build: as bench/apps/yield, the main thread
 * and a second thread of the same priority hand the processor to each
 * other ROUNDS times each; FP_THREADS of them (main first) have FP state,
 * which a thread has from its first FP instruction on.
 */
#include <stdio.h>

#include "thread.h"

#define ROUNDS 1100

static char other_stack[THREAD_STACKSIZE_DEFAULT];

static void *yield_rounds(void *arg)
{
    if (arg != NULL) {
        volatile float x = 1.0f;
        x = x * 3.0f;
    }
    for (int i = 0; i < ROUNDS; i++) {
        thread_yield();
    }
    return NULL;
}

int main(void)
{
    static int fp_state;
    thread_create(other_stack, sizeof(other_stack), THREAD_PRIORITY_MAIN, THREAD_CREATE_WOUT_YIELD,
                  yield_rounds, FP_THREADS >= 2 ? &fp_state : NULL, "yield");
    yield_rounds(FP_THREADS >= 1 ? &fp_state : NULL);
    puts("bench-fp-yield: done");
    return 0;
}
