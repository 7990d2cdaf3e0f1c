/*
 * Messaging costs, one phase after the other, each ROUNDS times: a blocking
 * send to a more urgent receiver waiting in msg_receive; a call with reply
 * to a more urgent server; a message from the UART0 handler (a less urgent
 * thread raises RXDRDY) to main waiting in msg_receive; a semaphore post to
 * a more urgent waiter; and an uncontended priority-inheritance lock taken
 * and released. Each phase uses functions the others do not, so that the
 * probe's spans never mix phases.
 */
#include <stdio.h>

#include "cpu.h"
#include "msg.h"
#include "periph/uart.h"
#include "pi_lock.h"
#include "sched.h"
#include "sema.h"
#include "thread.h"

#define ROUNDS 1100

/* The more urgent helpers end before main goes on; the raiser may not. */
static char helper_stack[THREAD_STACKSIZE_DEFAULT];
static char raiser_stack[THREAD_STACKSIZE_DEFAULT];
static sema_t sema = SEMA_INIT(0, 1);
static pi_lock_t lock = PI_LOCK_INIT;
static kernel_pid_t main_pid;

static kernel_pid_t helper(uint8_t priority, thread_task_func_t task)
{
    return thread_create(helper_stack, sizeof(helper_stack), (char)priority, 0, task, NULL,
                         "helper");
}

static void *receive_rounds(void *arg)
{
    (void)arg;
    msg_t m;
    for (int i = 0; i < ROUNDS; i++) {
        msg_receive(&m);
    }
    return NULL;
}

static void *serve_rounds(void *arg)
{
    (void)arg;
    msg_t m;
    for (int i = 0; i < ROUNDS; i++) {
        msg_receive(&m);
        msg_reply(&m, &m);
    }
    return NULL;
}

static void *raise_rxdrdy(void *arg)
{
    (void)arg;
    for (int i = 0; i < ROUNDS; i++) {
        NRF_UART0->EVENTS_RXDRDY = 1;
    }
    return NULL;
}

static void *wait_rounds(void *arg)
{
    (void)arg;
    for (int i = 0; i < ROUNDS; i++) {
        sema_wait(&sema);
    }
    return NULL;
}

/* In isr_uart0, for each RXDRDY event. */
static void send_from_handler(void *arg, uint8_t data)
{
    (void)arg;
    msg_t m = {.type = 1, .content = {.value = data}};
    msg_try_send(&m, main_pid);
}

int main(void)
{
    msg_t m = {.type = 1};
    main_pid = sched_active_pid;

    kernel_pid_t receiver = helper(THREAD_PRIORITY_MAIN - 1, receive_rounds);
    for (int i = 0; i < ROUNDS; i++) {
        msg_send(&m, receiver);
    }

    kernel_pid_t server = helper(THREAD_PRIORITY_MAIN - 1, serve_rounds);
    for (int i = 0; i < ROUNDS; i++) {
        msg_send_receive(&m, &m, server);
    }

    uart_init(UART_DEV(0), 115200, send_from_handler, NULL);
    thread_create(raiser_stack, sizeof(raiser_stack), THREAD_PRIORITY_MAIN + 1, 0, raise_rxdrdy,
                  NULL, "raiser");
    for (int i = 0; i < ROUNDS; i++) {
        msg_receive(&m);
    }

    helper(THREAD_PRIORITY_MAIN - 1, wait_rounds);
    for (int i = 0; i < ROUNDS; i++) {
        sema_post(&sema);
    }

    for (int i = 0; i < ROUNDS; i++) {
        pi_lock_acquire(&lock);
        pi_lock_release(&lock);
    }
    puts("bench-messaging: done");
    return 0;
}
