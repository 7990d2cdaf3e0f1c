/*
 * The debugger's subject: when main reaches checkpoint(), the kernel has a
 * thread in every state a backtrace must handle, and afterwards `counter`
 * sees a known series of stores, the last of which corrupts it.
 *
 *   1 idle     pending, never run
 *   2 main     running
 *   3 waiter   blocked on the mutex main holds
 *   4 worker   pending, switched out in thread_yield
 *   5 sleeper  created sleeping, never run
 *
 * Stores to counter after the checkpoint: 11 (waiter), 12 and 13 (worker),
 * then 0xdeadbeef (corrupt_counter, the "bug").
 */
#include <stdio.h>

#include "mutex.h"
#include "thread.h"

volatile unsigned counter;

static mutex_t lock = MUTEX_INIT;
static char waiter_stack[THREAD_STACKSIZE_DEFAULT];
static char worker_stack[THREAD_STACKSIZE_DEFAULT];
static char sleeper_stack[THREAD_STACKSIZE_DEFAULT];

/* noipa keeps each one a real call the debugger can stop in. */
__attribute__((noipa)) static void count(unsigned step)
{
    counter = counter + step;
}

__attribute__((noipa)) void checkpoint(void)
{
    __asm__ volatile("" ::: "memory");
}

__attribute__((noipa)) void corrupt_counter(void)
{
    counter = 0xdeadbeef;
}

static void *waiter(void *arg)
{
    (void)arg;
    mutex_lock(&lock);
    count(10);
    mutex_unlock(&lock);
    return NULL;
}

static void *worker(void *arg)
{
    (void)arg;
    for (unsigned turn = 0; turn < 3; turn++) {
        count(1);
        thread_yield();
    }
    return NULL;
}

static void *sleeper(void *arg)
{
    (void)arg;
    return NULL;
}

int main(void)
{
    mutex_lock(&lock);
    thread_create(waiter_stack, sizeof waiter_stack, THREAD_PRIORITY_MAIN - 1, 0, waiter, NULL,
                  "waiter");
    thread_create(worker_stack, sizeof worker_stack, THREAD_PRIORITY_MAIN, 0, worker, NULL,
                  "worker");
    thread_create(sleeper_stack, sizeof sleeper_stack, THREAD_PRIORITY_MAIN - 2,
                  THREAD_CREATE_SLEEPING, sleeper, NULL, "sleeper");
    thread_yield();
    checkpoint();
    mutex_unlock(&lock);
    thread_yield();
    thread_yield();
    thread_yield();
    corrupt_counter();
    printf("counter %#x\n", counter);
    return 0;
}
