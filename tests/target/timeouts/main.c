/*
 * Timed waits on the real port, with the timer module: each primitive's
 * wait that runs out (-ETIMEDOUT, not before its time, nothing consumed),
 * one that a thread ends first (0, and the timer then stays quiet), a
 * timeout of 0, one too long, and an owner of the priority-inheritance lock
 * that drops back once its boosting waiter gives up.
 */
#include <errno.h>
#include <stdio.h>

#include "cond.h"
#include "event_flags.h"
#include "msg.h"
#include "mutex.h"
#include "pi_lock.h"
#include "sched.h"
#include "sema.h"
#include "sequence.h"
#include "settle.h"
#include "thread.h"
#include "timer.h"

#define TIMEOUT_US 2000u

static char stacks[2][768];
static sema_t sema = SEMA_INIT(0, 1);
static mutex_t lock = MUTEX_INIT;
static cond_t cond = COND_INIT;
static event_flags_t event = EVENT_FLAGS_INIT;
static pi_lock_t pi = PI_LOCK_INIT;
static kernel_pid_t main_pid;

static kernel_pid_t start(int slot, uint8_t priority, thread_task_func_t task, const char *name)
{
    return thread_create(stacks[slot], sizeof(stacks[slot]), (char)priority, 0, task, (void *)name,
                         name);
}

static void record_result(const char *what, int result)
{
    char token[40];
    snprintf(token, sizeof(token), "%s=%d", what, result);
    seq_add(token);
}

/* Runs `wait` and records its result and whether it took its time. */
static uint64_t started_us;

static void begin(void)
{
    started_us = timer_now_us();
}

static void finish(const char *what, int result)
{
    const uint64_t waited = timer_now_us() - started_us;
    record_result(what, result);
    seq_add(waited >= TIMEOUT_US ? "in-time" : "early");
}

static void check_running_out(void)
{
    msg_t m = {.type = 1};
    uint32_t got = 0;

    begin();
    finish("receive", msg_receive_timeout(&m, TIMEOUT_US));
    begin();
    finish("sema", sema_wait_timeout(&sema, TIMEOUT_US));
    mutex_lock(&lock);
    begin();
    finish("cond", cond_wait_timeout(&cond, &lock, TIMEOUT_US));
    seq_add(lock.queue.next != NULL ? "relocked" : "unlocked");
    mutex_unlock(&lock);
    event_flags_set(&event, 0x1);
    begin();
    finish("all", event_flags_wait_all_timeout(&event, 0x3, &got, TIMEOUT_US));
    record_result("left", (int)event_flags_get(&event));
    event_flags_clear(&event, 0x1);
    seq_print("waits that run out");
}

/* A more urgent thread that never receives: a send to it waits. */
static void *busy_until_woken(void *name)
{
    (void)name;
    msg_t m;
    sema_wait(&sema);
    msg_receive(&m);
    return NULL;
}

static void check_send_running_out(void)
{
    msg_t m = {.type = 2};
    kernel_pid_t busy = start(0, 5, busy_until_woken, "busy");
    begin();
    finish("send", msg_send_timeout(&m, busy, TIMEOUT_US));
    record_result("try", msg_send_timeout(&m, busy, 0));
    /* Let it end: it is waiting for the semaphore, then for a message. */
    sema_post(&sema);
    record_result("send", msg_send(&m, busy));
    seq_print("send to a thread that does not receive");
}

static void *post_later(void *name)
{
    (void)name;
    timer_sleep(TIMEOUT_US / 4);
    seq_add("post");
    sema_post(&sema);
    return NULL;
}

static void *send_later(void *name)
{
    msg_t m = {.type = 3, .content = {.ptr = name}};
    timer_sleep(TIMEOUT_US / 4);
    seq_add("send");
    msg_send(&m, main_pid);
    return NULL;
}

static void check_ended_first(void)
{
    msg_t m;
    start(0, 5, post_later, "poster");
    record_result("sema", sema_wait_timeout(&sema, TIMEOUT_US));
    start(0, 5, send_later, "sender");
    record_result("receive", msg_receive_timeout(&m, TIMEOUT_US));
    /* Both timers are gone: nothing wakes main during a later sleep. */
    timer_sleep(2 * TIMEOUT_US);
    record_result("sema-after", sema_try_wait(&sema));
    seq_print("waits that a thread ends first");
}

static void check_bad_timeouts(void)
{
    msg_t m;
    record_result("receive-0", msg_receive_timeout(&m, 0));
    record_result("sema-0", sema_wait_timeout(&sema, 0));
    record_result("flags-0", event_flags_wait_any_timeout(&event, 0x1, NULL, 0));
    record_result("receive-huge", msg_receive_timeout(&m, TIMER_DURATION_LIMIT_US));
    record_result("sema-huge", sema_wait_timeout(&sema, TIMER_DURATION_LIMIT_US));
    record_result("pi-huge", pi_lock_acquire_timeout(&pi, TIMER_DURATION_LIMIT_US));
    seq_print("timeouts of 0 and too long");
    printf("codes: ETIMEDOUT=%d EAGAIN=%d ERANGE=%d EBUSY=%d\n", -ETIMEDOUT, -EAGAIN, -ERANGE,
           -EBUSY);
}

static void *urgent_waiter(void *name)
{
    (void)name;
    record_result("waiter", pi_lock_acquire_timeout(&pi, TIMEOUT_US));
    return NULL;
}

/* main (7) owns the lock; a waiter of 3 boosts it, then gives up. */
static void check_pi_timeout(void)
{
    pi_lock_acquire(&pi);
    start(0, 3, urgent_waiter, "waiter");
    record_result("boosted", sched_threads[main_pid]->priority);
    timer_sleep(2 * TIMEOUT_US);
    record_result("after", sched_threads[main_pid]->priority);
    record_result("own-0", pi_lock_acquire_timeout(&pi, 0));
    pi_lock_release(&pi);
    seq_print("lock owner of 7 boosted by a waiter of 3 that gives up");
}

int main(void)
{
    main_pid = sched_active_pid;
    check_running_out();
    check_send_running_out();
    check_ended_first();
    check_bad_timeouts();
    check_pi_timeout();
    /* The clock keeps the board from ever being idle: this line ends the run. */
    puts("timeouts: done");
    return 0;
}
