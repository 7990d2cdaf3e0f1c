/*
 * Interrupt to thread without a peripheral: the main thread sleeps on a
 * mutex; a less urgent thread pends SWI0 through NVIC ISPR, ROUNDS times,
 * and SWI0's handler unlocks the mutex as a driver's handler would.
 */
#include <stdio.h>

#include "cpu.h"
#include "mutex.h"
#include "sched.h"
#include "thread.h"

#define ROUNDS 1100

static char raiser_stack[THREAD_STACKSIZE_DEFAULT];
static mutex_t wake = MUTEX_INIT;

/* Hot, as the kernel's paths it exercises: it lies beside them in flash, so
 * that the figure does not depend on where the rest of the image puts it
 * in the instruction cache. */
__attribute__((hot)) void isr_swi0(void)
{
    mutex_unlock(&wake);
    if (sched_context_switch_request) {
        thread_yield();
    }
}

__attribute__((hot)) static void *pend_swi0(void *arg)
{
    (void)arg;
    for (int i = 0; i < ROUNDS; i++) {
        NVIC_SetPendingIRQ(SWI0_EGU0_IRQn);
    }
    return NULL;
}

__attribute__((hot, noinline)) static void lock_rounds(void)
{
    for (int i = 0; i < ROUNDS; i++) {
        mutex_lock(&wake);
    }
}

int main(void)
{
    mutex_lock(&wake); /* taken: each later lock waits for the handler */
    NVIC_EnableIRQ(SWI0_EGU0_IRQn);
    thread_create(raiser_stack, sizeof(raiser_stack), THREAD_PRIORITY_MAIN + 1,
                  THREAD_CREATE_WOUT_YIELD, pend_swi0, NULL, "raiser");
    lock_rounds();
    puts("bench-swi-wake: done");
    return 0;
}
