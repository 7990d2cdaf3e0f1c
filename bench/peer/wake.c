/*
 * Wake of a more urgent task: it waits forever on a binary semaphore (or,
 * with BY_NOTIFICATION, on its task notification); a less urgent task gives
 * it PEER_ROUNDS times, each time preempted until the waiter waits again.
 * With FROM_INTERRUPT the less urgent task pends IRQ0 through NVIC ISPR
 * instead and the interrupt's handler gives.
 */
#include "FreeRTOS.h"
#include "semphr.h"
#include "task.h"

#include "peer.h"

#define WAKE_IRQ          0
#define WAKE_IRQ_PRIORITY 0xC0 /* below configMAX_SYSCALL_INTERRUPT_PRIORITY's urgency */

static SemaphoreHandle_t wake;
static TaskHandle_t waiter;

static void wait_forever(void *arg)
{
    (void)arg;
    peer_stop_tick();
    for (;;) {
#ifdef BY_NOTIFICATION
        ulTaskNotifyTake(pdTRUE, portMAX_DELAY);
#else
        xSemaphoreTake(wake, portMAX_DELAY);
#endif
    }
}

#ifdef FROM_INTERRUPT
void IRQ0_Handler(void)
{
    BaseType_t woken = pdFALSE;
#ifdef BY_NOTIFICATION
    vTaskNotifyGiveFromISR(waiter, &woken);
#else
    xSemaphoreGiveFromISR(wake, &woken);
#endif
    portYIELD_FROM_ISR(woken);
}
#endif

static void give(void)
{
#if defined(FROM_INTERRUPT)
    PEER_NVIC_ISPR0 = 1u << WAKE_IRQ;
#elif defined(BY_NOTIFICATION)
    xTaskNotifyGive(waiter);
#else
    xSemaphoreGive(wake);
#endif
}

static void wake_rounds(void *arg)
{
    (void)arg;
    for (int i = 0; i < PEER_ROUNDS; i++) {
        give();
    }
    peer_finish(0);
}

int main(void)
{
    wake = xSemaphoreCreateBinary();
    PEER_NVIC_IPR[WAKE_IRQ] = WAKE_IRQ_PRIORITY;
    PEER_NVIC_ISER0 = 1u << WAKE_IRQ;
    xTaskCreate(wait_forever, "waiter", PEER_STACK_WORDS, NULL, 2, &waiter);
    xTaskCreate(wake_rounds, "waker", PEER_STACK_WORDS, NULL, 1, NULL);
    vTaskStartScheduler();
    return 1;
}
