/*
 * A mutex contended by main and a worker while the reader wakes on a byte
 * raised anywhere: main holds `shared` while the worker blocks on it, then
 * hands it over; each adds to the counter under the lock. The counter must
 * come out whole, and the reader must have both bytes.
 */
#include <stdio.h>

#include "mutex.h"
#include "sweep_reader.h"
#include "thread.h"

mutex_t shared = MUTEX_INIT;
static volatile unsigned counter;
static char worker_stack[THREAD_STACKSIZE_DEFAULT];

static void add(unsigned n) { counter = counter + n; }

static void* worker(void* arg) {
    (void)arg;
    for (int i = 0; i < 3; i++) {
        mutex_lock(&shared);
        add(1);
        mutex_unlock(&shared);
    }
    return NULL;
}

int main(void) {
    sweep_reader_start(THREAD_PRIORITY_MAIN - 2);
    mutex_lock(&shared);
    thread_create(worker_stack, sizeof(worker_stack), THREAD_PRIORITY_MAIN - 1, THREAD_CREATE_STACKTEST, worker, NULL,
                  "worker");
    add(10);
    mutex_unlock(&shared); /* the worker takes over */
    mutex_lock(&shared);
    add(100);
    mutex_unlock(&shared);
    sweep_reader_report();
    printf("counter: %u\n", counter);
    return 0;
}
