/*
 * The priority-inheritance lock on the real port: the classic inversion (a
 * low owner, a high waiter and a medium thread that would starve the owner,
 * the owner freed by the UART0 handler), inheritance through a chain of two
 * locks, and refused calls.
 */
#include <errno.h>
#include <stdio.h>

#include "cycle_counter.h"
#include "mutex.h"
#include "pi_lock.h"
#include "sched.h"
#include "sequence.h"
#include "settle.h"
#include "thread.h"
#include "uart_probe.h"

static char stacks[3][768];
static pi_lock_t a = PI_LOCK_INIT;
static pi_lock_t b = PI_LOCK_INIT;
/* Held by main: a thread that takes it waits until main or the UART0
 * handler lets it go. */
static mutex_t go = MUTEX_INIT;
static volatile int high_done;
static kernel_pid_t low, mid;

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

static void record_priority(const char *name, kernel_pid_t pid)
{
    record_result(name, sched_threads[pid]->priority);
}

/* --- the inversion --- */

static void *low_owner(void *name)
{
    (void)name;
    pi_lock_acquire(&a);
    seq_add("low-owns");
    mutex_lock(&go);
    seq_add("low-runs");
    pi_lock_release(&a);
    record_priority("low-released", low);
    mutex_unlock(&go);
    return NULL;
}

static void *high_waiter(void *name)
{
    (void)name;
    seq_add("high-waits");
    pi_lock_acquire(&a);
    seq_add("high-owns");
    pi_lock_release(&a);
    high_done = 1;
    return NULL;
}

/* Busy for up to a second of the core's time, far longer than the byte
 * takes to arrive: without inheritance the owner would only run after. */
static void *medium_spinner(void *name)
{
    (void)name;
    seq_add("medium-spins");
    uint32_t start_cycles = cycle_counter_now();
    while (!high_done && cycle_counter_now() - start_cycles < 64000000u) {
    }
    seq_add(high_done ? "medium-saw-high-done" : "medium-gave-up");
    return NULL;
}

static void free_low_in_handler(void)
{
    seq_add("handler");
    mutex_unlock(&go);
    seq_add(sched_context_switch_request ? "request" : "no-request");
}

static void check_inversion(void)
{
    mutex_lock(&go);
    low = start(0, 10, low_owner, "low");
    settle();
    start(1, 4, high_waiter, "high");
    record_priority("low", low);
    uart_probe_install(free_low_in_handler);
    start(2, 6, medium_spinner, "medium");
    seq_add("main");
    settle();
    mutex_unlock(&go);
    seq_print("owner of 10, waiter of 4, spinner of 6");
}

/* --- a chain: high waits for b, held by mid, which waits for a, held by low --- */

static void *low_chain(void *name)
{
    (void)name;
    pi_lock_acquire(&a);
    mutex_lock(&go);
    seq_add("low-releases-a");
    pi_lock_release(&a);
    record_priority("low", low);
    mutex_unlock(&go);
    return NULL;
}

static void *mid_chain(void *name)
{
    (void)name;
    pi_lock_acquire(&b);
    pi_lock_acquire(&a);
    record_priority("mid-owns-both", mid);
    pi_lock_release(&a);
    record_priority("mid-released-a", mid);
    pi_lock_release(&b);
    record_priority("mid-released-b", mid);
    return NULL;
}

static void *high_chain(void *name)
{
    (void)name;
    pi_lock_acquire(&b);
    seq_add("high-owns-b");
    pi_lock_release(&b);
    return NULL;
}

static void check_chain(void)
{
    mutex_lock(&go);
    low = start(0, 10, low_chain, "low");
    settle();
    mid = start(1, 8, mid_chain, "mid");
    settle();
    record_priority("low", low);
    start(2, 4, high_chain, "high");
    record_priority("low", low);
    record_priority("mid", mid);
    mutex_unlock(&go);
    seq_add("main");
    settle();
    seq_print("chain: 4 waits for b held by 8, which waits for a held by 10");
}

/* --- the order waiters get the lock in --- */

static void *take_and_record(void *name)
{
    pi_lock_acquire(&a);
    seq_add(name);
    pi_lock_release(&a);
    return NULL;
}

/* Waiters of 9, 4 and 9 queue on the lock main holds; main runs at 4 the
 * while, and its release hands the lock on by priority. */
static void check_order(void)
{
    pi_lock_acquire(&a);
    start(0, 9, take_and_record, "w9a");
    start(1, 4, take_and_record, "w4");
    start(2, 9, take_and_record, "w9b");
    settle();
    record_priority("main", sched_active_pid);
    pi_lock_release(&a);
    record_priority("main", sched_active_pid);
    settle();
    seq_print("waiters of 9, 4, 9 get the lock");
}

/* --- refusals --- */

static void *hold_a_wait_b(void *name)
{
    (void)name;
    pi_lock_acquire(&a);
    pi_lock_acquire(&b);
    pi_lock_release(&b);
    pi_lock_release(&a);
    seq_add("holder-done");
    return NULL;
}

static void acquire_in_handler(void)
{
    record_result("handler-acquire", pi_lock_acquire(&b));
}

static void check_refusals(void)
{
    record_result("release-free", pi_lock_release(&a));
    record_result("null", pi_lock_acquire(NULL));
    record_result("acquire", pi_lock_acquire(&b));
    record_result("again", pi_lock_acquire(&b));
    record_result("try-own", pi_lock_try_acquire(&b));
    start(0, 5, hold_a_wait_b, "holder");
    record_result("release-other", pi_lock_release(&a));
    record_result("try-other", pi_lock_try_acquire(&a));
    record_result("cycle", pi_lock_acquire(&a));
    uart_probe_install(acquire_in_handler);
    uart_probe_wait();
    record_result("release", pi_lock_release(&b));
    seq_print("refused");
    printf("codes: EINVAL=%d EPERM=%d EDEADLK=%d EBUSY=%d\n", -EINVAL, -EPERM, -EDEADLK, -EBUSY);
}

int main(void)
{
    cycle_counter_start();
    check_inversion();
    check_chain();
    check_order();
    check_refusals();
    return 0;
}
