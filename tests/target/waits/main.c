/*
 * Semaphore, condition variable and event flags on the real port: counts and
 * their limits, the order waiters wake in, wake-ups from the UART0 handler
 * (one byte of the test's input each) and refused calls.
 */
#include <errno.h>
#include <stdio.h>

#include "cond.h"
#include "event_flags.h"
#include "mutex.h"
#include "sched.h"
#include "sema.h"
#include "sequence.h"
#include "settle.h"
#include "thread.h"
#include "uart_probe.h"

/* One stack per slot of start(). The cases reuse the slots, so a thread must have returned before
   its slot is started again, or two threads would share the same 768 bytes. */
static char stacks[3][768];

/* These objects last for the whole run: each case begins with the state the one before it left. */
static sema_t sema = SEMA_INIT(0, 2);
static cond_t cond = COND_INIT;
static mutex_t lock = MUTEX_INIT;
static event_flags_t event = EVENT_FLAGS_INIT;

/* What the UART0 handler does with the next byte. */
static void (*volatile on_byte)(void);

static void start(int slot, uint8_t priority, thread_task_func_t task, const char *name)
{
    thread_create(stacks[slot], sizeof(stacks[slot]), (char)priority, 0, task, (void *)name, name);
}

static void record_result(const char *what, int result)
{
    /* Room for 39 characters: an int takes at most 11 and the equals sign one, so a name of up to
       27 is never cut. */
    char token[40];
    snprintf(token, sizeof(token), "%s=%d", what, result);
    seq_add(token);
}

static void handler_done(void)
{
    /* Read after the handler's wake-up call, since that call is what may ask for a switch on
       leaving the interrupt. */
    seq_add(sched_context_switch_request ? "request" : "no-request");
}

/* --- semaphore --- */

static void *sema_waiter(void *name)
{
    sema_wait(&sema);
    seq_add(name);
    return NULL;
}

/* Walks the count from 0 to its limit and back: two posts make 2, the third has no room, two tries
   return it to 0 and the last finds nothing. It must end at 0, or the next case's waiters would
   not block. */
static void check_sema_count(void)
{
    record_result("try", sema_try_wait(&sema));
    record_result("post", sema_post(&sema));
    record_result("post", sema_post(&sema));
    record_result("post-at-max", sema_post(&sema));
    record_result("value", (int)sema.value);
    record_result("try", sema_try_wait(&sema));
    record_result("try", sema_try_wait(&sema));
    record_result("try", sema_try_wait(&sema));
    seq_print("semaphore of at most 2");
}

static void check_sema_order(void)
{
    start(0, 9, sema_waiter, "w9a");
    start(1, 4, sema_waiter, "w4");
    start(2, 9, sema_waiter, "w9b");
    settle();
    /* One post for each waiter, with a mark after each, so the sequence shows which waiters ran
       before main went on. */
    for (int i = 0; i < 3; i++) {
        sema_post(&sema);
        seq_add("posted");
    }
    record_result("value", (int)sema.value);
    settle();
    seq_print("semaphore waiters of 9, 4, 9 woken");
}

static void post_in_handler(void)
{
    seq_add("handler");
    /* A handler cannot sleep, so this wait must come back at once. Its result is recorded before
       the post meant for the waiter. */
    record_result("wait", sema_wait(&sema));
    record_result("post", sema_post(&sema));
    handler_done();
}

/* --- condition variable --- */

static void *cond_waiter(void *name)
{
    mutex_lock(&lock);
    record_result(name, cond_wait(&cond, &lock));
    /* queue.next is NULL while a mutex is free, so this tells whether cond_wait came back with it
       locked. */
    seq_add(lock.queue.next != NULL ? "holds" : "free");
    mutex_unlock(&lock);
    return NULL;
}

static void check_cond_order(void)
{
    start(0, 9, cond_waiter, "w9a");
    start(1, 4, cond_waiter, "w4");
    start(2, 9, cond_waiter, "w9b");
    settle();
    seq_add(lock.queue.next == NULL ? "unlocked" : "locked");
    /* One signal for one waiter, then the broadcast for the two left. The later signal finds
       nobody and must not be kept, or the next case's waiter would return too early. */
    cond_signal(&cond);
    seq_add("signalled");
    cond_broadcast(&cond);
    seq_add("broadcast");
    settle();
    cond_signal(&cond);
    seq_add("nobody");
    seq_print("condition waiters of 9, 4, 9 woken");
}

/* The waiter holds the mutex again when it returns, even though main took
 * it meanwhile: it waits for main to let go. */
static void check_cond_relock(void)
{
    start(0, 5, cond_waiter, "w5");
    mutex_lock(&lock);
    cond_signal(&cond);
    seq_add("main-holds");
    mutex_unlock(&lock);
    seq_add("main-released");
    seq_print("condition waiter of 5 signalled while main holds the mutex");
}

static void signal_in_handler(void)
{
    seq_add("handler");
    /* Signalled without taking the mutex, because locking could block and a handler must not. */
    cond_signal(&cond);
    handler_done();
}

/* --- event flags --- */

static void *any_waiter(void *name)
{
    uint32_t got = 0;
    event_flags_wait_any(&event, 0x3, &got);
    record_result(name, (int)got);
    return NULL;
}

static void *all_waiter(void *name)
{
    uint32_t got = 0;
    event_flags_wait_all(&event, 0x3, &got);
    record_result(name, (int)got);
    return NULL;
}

static void check_flags(void)
{
    start(0, 6, all_waiter, "all6");
    start(1, 5, any_waiter, "any5");
    event_flags_set(&event, 0x1);
    seq_add("set1");
    /* 0x6 is 0x2, which all6 still needs, and 0x4, which is in neither waiter's mask. */
    event_flags_set(&event, 0x6);
    record_result("set6", (int)event_flags_get(&event));
    event_flags_set(&event, 0x1);
    record_result("set1", (int)event_flags_get(&event));
    seq_print("flags: all of 3 by 6, any of 3 by 5");

    start(0, 9, any_waiter, "any9");
    start(1, 4, any_waiter, "any4");
    settle();
    /* Labels give flags in hex, results in decimal: 0x3 | 0x10 is "set13" here, but a result of
       0x10 shows as 16. */
    event_flags_set(&event, 0x3 | 0x10);
    seq_add("set13");
    record_result("flags", (int)event_flags_get(&event));
    settle();
    event_flags_set(&event, 0x2);
    seq_add("set2");
    settle();
    record_result("clear", (int)event_flags_clear(&event, 0x10));
    record_result("flags", (int)event_flags_get(&event));
    seq_print("flags: any of 3 by 9 and by 4");
}

static void set_in_handler(void)
{
    seq_add("handler");
    record_result("wait", event_flags_wait_any(&event, 1, NULL));
    event_flags_set(&event, 0x2);
    handler_done();
}

static void check_refusals(void)
{
    sema_t s;
    record_result("sema-3-of-2", sema_init(&s, 3, 2));
    record_result("sema-max0", sema_init(&s, 0, 0));
    record_result("sema-null", sema_post(NULL));
    /* The waiters have unlocked the mutex by now, so main calls this without holding it. */
    record_result("cond-unlocked", cond_wait(&cond, &lock));
    record_result("cond-null", cond_wait(NULL, &lock));
    record_result("flags-none", event_flags_try_wait_any(&event, 0x1, NULL));
    record_result("flags-all", event_flags_try_wait_all(&event, 0x3, NULL));
    record_result("flags-mask0", event_flags_wait_any(&event, 0, NULL));
    seq_print("refused");
    /* errno numbers differ between C libraries, so they are printed to read the results by. */
    printf("codes: EINVAL=%d EPERM=%d EAGAIN=%d EOVERFLOW=%d\n", -EINVAL, -EPERM, -EAGAIN,
           -EOVERFLOW);
}

/* Each case: a waiter of 5 blocks, then the byte's handler wakes it. */
static void check_in_handler(thread_task_func_t waiter, void (*handler)(void), const char *label)
{
    start(0, 5, waiter, "w5");
    on_byte = handler;
    uart_probe_wait();
    seq_add("main");
    settle();
    seq_print(label);
}

static void on_byte_handler(void)
{
    on_byte();
}

static void unexpected_byte(void)
{
    seq_add("unexpected-byte");
}

int main(void)
{
    /* Set before the handler is installed, because on_byte_handler calls through the pointer
       without checking for NULL. */
    on_byte = unexpected_byte;
    uart_probe_install(on_byte_handler);
    check_sema_count();
    check_sema_order();
    check_in_handler(sema_waiter, post_in_handler,
                     "semaphore posted in UART0 handler to a waiter of 5");
    check_cond_order();
    check_cond_relock();
    check_in_handler(cond_waiter, signal_in_handler,
                     "condition signalled in UART0 handler to a waiter of 5");
    check_flags();
    check_in_handler(any_waiter, set_in_handler, "flags set in UART0 handler for a waiter of 5");
    check_refusals();
    return 0;
}
