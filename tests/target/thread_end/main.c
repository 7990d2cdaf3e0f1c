/*
 * Threads that end with partners on them, one case per run (named_case.h):
 * - partners: senders (blocking and timed) waiting on a receiver that
 *   returns, and callers whose server returns with their message taken or
 *   queued, all get -ESRCH; a timer left set in the stack of a thread that
 *   ended never fires from that reused memory; the next thread given the
 *   identifier inherits nothing.
 * - pi_lock_held: a thread that ends holding a pi_lock is a panic naming
 *   the thread and the lock.
 */
#include <errno.h>
#include <stdio.h>
#include <string.h>

#include "msg.h"
#include "named_case.h"
#include "pi_lock.h"
#include "sched.h"
#include "sequence.h"
#include "settle.h"
#include "thread.h"
#include "timer.h"

static char stack[1024] __attribute__((aligned(8)));

static kernel_pid_t start(uint8_t priority, thread_task_func_t task, const char *name)
{
    return thread_create(stack, sizeof(stack), (char)priority, THREAD_CREATE_WOUT_YIELD, task,
                         (void *)name, name);
}

static void record_result(const char *what, int result)
{
    char token[40];
    snprintf(token, sizeof(token), "%s=%d", what, result);
    seq_add(token);
}

static void *end_at_once(void *name)
{
    seq_add(name);
    return NULL;
}

static void *receive_then_end(void *name)
{
    msg_t m;
    msg_receive(&m);
    seq_add(name);
    return NULL;
}

static msg_t server_queue[2];

static void *queue_then_end(void *name)
{
    msg_init_queue(server_queue, 2);
    timer_sleep(2000);
    seq_add(name);
    return NULL;
}

static void check_senders_and_callers(void)
{
    msg_t m = {.type = 1};
    /* Less urgent than main: it runs, and ends, once main waits on it. */
    record_result("send", msg_send(&m, start(9, end_at_once, "receiver-ends")));
    record_result("timed-send",
                  msg_send_timeout(&m, start(9, end_at_once, "receiver-ends"), 1000000));
    record_result("call-taken",
                  msg_send_receive(&m, &m, start(9, receive_then_end, "server-ends")));
    kernel_pid_t server = start(9, queue_then_end, "server-ends");
    settle();
    record_result("call-queued", msg_send_receive(&m, &m, server));
    seq_print("partners of threads that end");
}

static volatile int stale_fired;

static void mark_fired(void *arg)
{
    (void)arg;
    stale_fired = 1;
}

static void *leave_timer_set(void *name)
{
    tarn_timer_t timer = TIMER_INIT(mark_fired, name);
    timer_set(&timer, 1000);
    return NULL;
}

static void check_timer_in_ended_stack(void)
{
    start(9, leave_timer_set, "stale-timer");
    settle();
    /* The area is the application's again: reusing it must not reach the
     * timer list. */
    memset(stack, 0, sizeof(stack));
    record_result("sleep", timer_sleep(3000));
    seq_add(stale_fired ? "stale-fired" : "nothing-fired");
    seq_print("a timer left set in an ended thread's stack");
}

static pi_lock_t lock = PI_LOCK_INIT;

static void *take_lock_and_end(void *name)
{
    (void)name;
    pi_lock_acquire(&lock);
    return NULL;
}

static void *take_lock_and_release(void *name)
{
    record_result(name, pi_lock_acquire(&lock));
    record_result("release", pi_lock_release(&lock));
    return NULL;
}

static void check_identifier_reused(void)
{
    /* Each thread gets the identifier the previous one had. */
    kernel_pid_t first = start(5, end_at_once, "first");
    settle();
    msg_t m = {.type = 2};
    kernel_pid_t second = start(9, receive_then_end, "second");
    seq_add(first == second ? "same-pid" : "other-pid");
    record_result("send", msg_send(&m, second));
    settle();
    start(5, take_lock_and_release, "acquire");
    settle();
    seq_print("the identifier reused");
}

static void partners(void)
{
    check_senders_and_callers();
    check_timer_in_ended_stack();
    check_identifier_reused();
    printf("codes: ESRCH=%d\n", -ESRCH);
    puts("thread_end: done");
}

static void pi_lock_held(void)
{
    start(5, take_lock_and_end, "holder");
    settle();
    puts("not reached");
}

int main(void)
{
    static const named_case_t cases[] = {
        {"partners", partners},
        {"pi_lock_held", pi_lock_held},
    };
    named_case_run(cases, sizeof(cases) / sizeof(cases[0]));
    return 0;
}
