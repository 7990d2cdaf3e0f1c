/*
 * A thread that recurses without end, among others: the guard stops it at
 * the bottom of its stack, the report names it, and the thread whose stack
 * area lies just below (its control block at the top, right under the
 * culprit's stack) keeps every byte of its area.
 */
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "mutex.h"
#include "thread.h"

/* In this order in RAM: the neighbour's area ends where the culprit's starts. */
static struct {
    char neighbour[512];
    char culprit[512];
} stacks __attribute__((aligned(8)));

static char neighbour_copy[sizeof(stacks.neighbour)];
static mutex_t never = MUTEX_INIT;
static int checking;

static void *neighbour(void *arg)
{
    (void)arg;
    mutex_lock(&never);
    mutex_lock(&never); /* the second waits for good */
    return NULL;
}

/* Not a tail call: every level keeps its frame. The limit is never reached. */
static volatile unsigned limit = ~0U;

static unsigned recurse(unsigned depth)
{
    volatile uint32_t locals[6] = {depth};
    if (depth == limit) {
        return 0;
    }
    return recurse(depth + 1) + locals[0];
}

static void *culprit(void *arg)
{
    (void)arg;
    return (void *)(uintptr_t)recurse(0);
}

void __real_panic_arch(void);

void __wrap_panic_arch(void)
{
    if (checking) {
        puts(memcmp(stacks.neighbour, neighbour_copy, sizeof(neighbour_copy)) == 0
                 ? "neighbour's stack area intact"
                 : "neighbour's stack area overwritten");
    }
    __real_panic_arch();
}

int main(void)
{
    thread_create(stacks.neighbour, sizeof(stacks.neighbour), THREAD_PRIORITY_MAIN - 1,
                  THREAD_CREATE_STACKTEST, neighbour, NULL, "neighbour");
    memcpy(neighbour_copy, stacks.neighbour, sizeof(neighbour_copy));
    checking = 1;
    thread_create(stacks.culprit, sizeof(stacks.culprit), THREAD_PRIORITY_MAIN - 1,
                  THREAD_CREATE_STACKTEST, culprit, NULL, "culprit");
    puts("culprit returned");
    return 0;
}
