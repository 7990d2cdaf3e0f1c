/*
 * The priority-inheritance lock with one waiter, ROUNDS times: main (less
 * urgent) holds the lock and opens a gate; the more urgent waiter blocks on
 * the lock and lends main its priority; main's release hands the lock over,
 * and the waiter releases it and waits at the gate again.
 */
#include <stdio.h>

#include "mutex.h"
#include "pi_lock.h"
#include "thread.h"

#define ROUNDS 1100

static char waiter_stack[THREAD_STACKSIZE_DEFAULT];
static pi_lock_t lock = PI_LOCK_INIT;
static mutex_t gate = MUTEX_INIT;

static void *take_rounds(void *arg)
{
    (void)arg;
    for (int i = 0; i < ROUNDS; i++) {
        mutex_lock(&gate);
        pi_lock_acquire(&lock);
        pi_lock_release(&lock);
    }
    return NULL;
}

int main(void)
{
    mutex_lock(&gate);
    thread_create(waiter_stack, sizeof(waiter_stack), THREAD_PRIORITY_MAIN - 1, 0, take_rounds,
                  NULL, "waiter");
    for (int i = 0; i < ROUNDS; i++) {
        pi_lock_acquire(&lock);
        mutex_unlock(&gate);
        pi_lock_release(&lock);
    }
    puts("bench-pi-handover: done");
    return 0;
}
