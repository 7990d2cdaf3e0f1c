/*
 * Sends from an interrupt handler while main takes messages: a button edge
 * raised anywhere makes the GPIO handler send one message to main, whose
 * queue has room for it, while a less urgent sender blocks in two sends.
 * main takes three messages: the handler's exactly once, none lost.
 */
#include <stdio.h>

#include "board.h"
#include "msg.h"
#include "periph/gpio.h"
#include "sched.h"
#include "thread.h"

static char sender_stack[THREAD_STACKSIZE_DEFAULT];
static kernel_pid_t main_pid;
static msg_t queue[2];
static volatile unsigned refused;

static void button_pressed(void* arg) {
    (void)arg;
    msg_t m = {.type = 2, .content = {.value = 100}};
    if (msg_send(&m, main_pid) != 0) {
        refused = refused + 1;
    }
}

static void* sender(void* arg) {
    (void)arg;
    for (uint32_t i = 1; i <= 2; i++) {
        msg_t m = {.type = 1, .content = {.value = i}};
        msg_send(&m, main_pid);
    }
    return NULL;
}

int main(void) {
    main_pid = sched_active_pid;
    msg_init_queue(queue, 2);
    gpio_init_int(BUTTON1_PIN, BUTTON_MODE, GPIO_BOTH, button_pressed, NULL);
    thread_create(sender_stack, sizeof(sender_stack), THREAD_PRIORITY_MAIN + 1, 0, sender, NULL, "sender");
    unsigned from_threads = 0, from_handler = 0;
    for (int i = 0; i < 3; i++) {
        msg_t m;
        msg_receive(&m);
        if (m.sender_pid == KERNEL_PID_ISR && m.content.value == 100) {
            from_handler++;
        } else {
            from_threads += m.content.value;
        }
    }
    printf("isr_send: threads %u, handler %u, refused %u\n", from_threads, from_handler, refused);
    return 0;
}
