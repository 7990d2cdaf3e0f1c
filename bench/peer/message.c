/*
 * A message to a more urgent task: it waits forever in xQueueReceive on a
 * queue of one 8-byte item (a type and a value, the size of the kernel's
 * message); a less urgent task sends PEER_ROUNDS times with xQueueSend,
 * each time preempted until the receiver waits again. With FROM_INTERRUPT
 * the less urgent task pends IRQ0 through NVIC ISPR instead and the
 * interrupt's handler sends with xQueueSendFromISR.
 */
#include "FreeRTOS.h"
#include "queue.h"
#include "task.h"

#include "peer.h"

#define MESSAGE_IRQ          0
#define MESSAGE_IRQ_PRIORITY 0xC0 /* below configMAX_SYSCALL_INTERRUPT_PRIORITY's urgency */

struct message {
    uint32_t type;
    uint32_t value;
};

static QueueHandle_t queue;

static void receive_forever(void *arg)
{
    (void)arg;
    struct message m;
    peer_stop_tick();
    for (;;) {
        xQueueReceive(queue, &m, portMAX_DELAY);
    }
}

#ifdef FROM_INTERRUPT
void IRQ0_Handler(void)
{
    static const struct message m = {1, 0};
    BaseType_t woken = pdFALSE;
    xQueueSendFromISR(queue, &m, &woken);
    portYIELD_FROM_ISR(woken);
}
#endif

static void send_rounds(void *arg)
{
    (void)arg;
    for (int i = 0; i < PEER_ROUNDS; i++) {
#ifdef FROM_INTERRUPT
        PEER_NVIC_ISPR0 = 1u << MESSAGE_IRQ;
#else
        const struct message m = {1, (uint32_t)i};
        xQueueSend(queue, &m, portMAX_DELAY);
#endif
    }
    peer_finish(0);
}

int main(void)
{
    queue = xQueueCreate(1, sizeof(struct message));
    PEER_NVIC_IPR[MESSAGE_IRQ] = MESSAGE_IRQ_PRIORITY;
    PEER_NVIC_ISER0 = 1u << MESSAGE_IRQ;
    xTaskCreate(receive_forever, "receiver", PEER_STACK_WORDS, NULL, 2, NULL);
    xTaskCreate(send_rounds, "sender", PEER_STACK_WORDS, NULL, 1, NULL);
    vTaskStartScheduler();
    return 1;
}
