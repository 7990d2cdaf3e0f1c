/*
 * The mutex and the deferred switch on the real port: wake-up order of
 * waiters, unlocks in the UART0 handler (one byte of the test's input each),
 * a switch requested inside nested critical sections, and isr_uart0 entered
 * through the NVIC with no byte received.
 */
#include <stdint.h>
#include <stdio.h>

#include "irq.h"
#include "mutex.h"
#include "periph/uart.h"
#include "sched.h"
#include "sequence.h"
#include "settle.h"
#include "thread.h"
#include "uart_probe.h"

/* NVIC->ISPR[0]: pends interrupt lines 0-31; the core header leaves it out. */
static volatile uint32_t *const nvic_ispr0 = (volatile uint32_t *)0xE000E200u;

static mutex_t m = MUTEX_INIT;
/* Big enough for the snprintf of record_state(). */
static char stacks[3][1024];

/* What the UART0 handler does with the next byte. */
static void (*volatile on_byte)(void);

/* The mutex's state word: null, the all-ones pointer (locked, nobody
 * waiting) or the first waiter. */
static void record_state(const char *token)
{
    char text[32];
    const char *state = m.queue.next == NULL                         ? "unlocked"
                        : m.queue.next == (list_node_t *)UINTPTR_MAX ? "held"
                                                                     : "waiters";
    snprintf(text, sizeof(text), "%s:%s", token, state);
    seq_add(text);
}

/* Waits for `m`, records the token with the mutex state it finds, unlocks. */
static void *waiter(void *token)
{
    mutex_lock(&m);
    record_state(token);
    mutex_unlock(&m);
    return NULL;
}

static void *record_and_end(void *token)
{
    seq_add(token);
    return NULL;
}

static void start(int slot, uint8_t priority, thread_task_func_t task, const char *token)
{
    thread_create(stacks[slot], sizeof(stacks[slot]), (char)priority, 0, task, (void *)token,
                  token);
}

static void on_byte_handler(void)
{
    on_byte();
}

static void unexpected_byte(void)
{
    seq_add("unexpected-byte");
}

static void unlock_in_handler(void)
{
    seq_add("irq");
    mutex_unlock(&m);
    seq_add(sched_context_switch_request ? "request" : "no-request");
    on_byte = unexpected_byte;
}

static void check_wake_order(void)
{
    mutex_lock(&m);
    start(0, 9, waiter, "w9a");
    settle();
    start(1, 4, waiter, "w4");
    start(2, 9, waiter, "w9b");
    settle();
    mutex_unlock(&m);
    seq_add("main");
    settle();
    seq_print("waiters of 9, 4, 9 woken");
}

/* The waiter is blocked on `m` when the byte interrupts main. */
static void check_unlock_in_handler(uint8_t priority, const char *token, const char *label)
{
    mutex_lock(&m);
    start(0, priority, waiter, token);
    settle();
    on_byte = unlock_in_handler;
    uart_probe_wait();
    seq_add("main");
    settle();
    seq_print(label);
}

static void check_critical_section(void)
{
    mutex_lock(&m);
    start(0, 5, waiter, "w5");
    unsigned int outer = irq_disable();
    unsigned int inner = irq_disable();
    mutex_unlock(&m);
    seq_add("unlocked");
    irq_restore(inner);
    seq_add("inner");
    irq_restore(outer);
    seq_add("outer");
    seq_print("unlock to 5 inside two critical sections");
}

static void byte_in_callback(void)
{
    seq_add("callback");
}

/* isr_uart0 with EVENTS_RXDRDY clear: the line pended through the NVIC. */
static void check_pended_uart_isr(unsigned int request, const char *label)
{
    on_byte = byte_in_callback;
    start(0, 7, record_and_end, "w7");
    unsigned int state = irq_disable();
    sched_context_switch_request = request;
    *nvic_ispr0 = 1u << UART_IRQN;
    irq_restore(state);
    seq_add((*nvic_ispr0 & (1u << UART_IRQN)) ? "still-pending" : "isr-taken");
    seq_add("main");
    seq_add(sched_context_switch_request ? "request-set" : "request-clear");
    settle();
    seq_print(label);
}

static kernel_pid_t trier_pid;

static void *try_from_thread(void *token)
{
    (void)token;
    seq_add(mutex_trylock(&m) ? "took" : "refused");
    trier_pid = thread_running_pid();
    return NULL;
}

/* mutex_trylock takes a free mutex and refuses a held one at once, to its
 * holder and to a more urgent thread (which then ends without waiting);
 * thread_running_pid names the thread that asks. */
static void check_trylock(void)
{
    seq_add(mutex_trylock(&m) ? "took" : "refused");
    seq_add(mutex_trylock(&m) ? "took" : "refused");
    const kernel_pid_t pid = thread_create(stacks[0], sizeof(stacks[0]), THREAD_PRIORITY_MAIN - 1,
                                           0, try_from_thread, NULL, "trier");
    mutex_unlock(&m);
    seq_add(mutex_trylock(&m) ? "took" : "refused");
    mutex_unlock(&m);
    seq_print("mutex_trylock free, held, from a thread, free again");
    printf("thread_running_pid: main %d, the trier %s\n", (int)thread_running_pid(),
           trier_pid == pid ? "its own" : "another");
}

int main(void)
{
    on_byte = unexpected_byte;
    uart_probe_install(on_byte_handler);
    check_wake_order();
    check_unlock_in_handler(5, "w5", "unlock in UART0 handler, waiter 5 more urgent than main 7");
    check_unlock_in_handler(7, "w7", "unlock in UART0 handler, waiter 7 as urgent as main 7");
    check_unlock_in_handler(9, "w9", "unlock in UART0 handler, waiter 9 less urgent than main 7");
    check_critical_section();
    check_pended_uart_isr(0, "isr_uart0 pended without a byte, no request");
    check_pended_uart_isr(1, "isr_uart0 pended without a byte, request set");
    check_trylock();
    return 0;
}
