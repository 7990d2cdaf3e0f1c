/*
 * The footprint's image: two tasks, one notifying the other a few times;
 * with WITH_PRINTF the count is printed with printf. The tick keeps running,
 * as in an application.
 */
#include "FreeRTOS.h"
#include "task.h"

#include "peer.h"

#ifdef WITH_PRINTF
#include <stdio.h>
#endif

#define NOTIFICATIONS 10

static TaskHandle_t counter;
static volatile unsigned counted;

static void count_forever(void *arg)
{
    (void)arg;
    for (;;) {
        ulTaskNotifyTake(pdTRUE, portMAX_DELAY);
        counted++;
    }
}

static void notify_rounds(void *arg)
{
    (void)arg;
    for (int i = 0; i < NOTIFICATIONS; i++) {
        xTaskNotifyGive(counter);
    }
#ifdef WITH_PRINTF
    printf("two-tasks: %u of %d notifications counted\n", counted, NOTIFICATIONS);
#endif
    peer_finish(counted == NOTIFICATIONS ? 0 : 1);
}

int main(void)
{
    xTaskCreate(count_forever, "counter", PEER_STACK_WORDS, NULL, 2, &counter);
    xTaskCreate(notify_rounds, "notify", PEER_STACK_WORDS, NULL, 1, NULL);
    vTaskStartScheduler();
    return 1;
}
