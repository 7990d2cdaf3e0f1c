/*
 * Yield switch: two tasks of the same priority hand the processor to each
 * other with taskYIELD, PEER_ROUNDS times each.
 */
#include "FreeRTOS.h"
#include "task.h"

#include "peer.h"

/* Out of line, so the probe sees where taskYIELD begins; no prologue. */
__attribute__((noinline)) void peer_yield(void)
{
    taskYIELD();
}

static void yield_rounds(void *arg)
{
    (void)arg;
    peer_stop_tick();
    for (int i = 0; i < PEER_ROUNDS; i++) {
        peer_yield();
    }
    peer_finish(0);
}

int main(void)
{
    xTaskCreate(yield_rounds, "a", PEER_STACK_WORDS, NULL, 1, NULL);
    xTaskCreate(yield_rounds, "b", PEER_STACK_WORDS, NULL, 1, NULL);
    vTaskStartScheduler();
    return 1;
}
