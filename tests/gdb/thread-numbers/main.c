/*
 * Threads that end and start again in the same slots, for GDB's thread
 * numbers: "first" (3) runs at once and ends; "second" then takes slot 3 and
 * "third" slot 4, both more urgent than main; main ends last.
 */
#include "thread.h"

static char first_stack[THREAD_STACKSIZE_DEFAULT];
static char second_stack[THREAD_STACKSIZE_DEFAULT];
static char third_stack[THREAD_STACKSIZE_DEFAULT];

/* noipa keeps each one a real function the debugger can stop in. */
__attribute__((noipa)) static void *first(void *arg)
{
    return arg;
}

__attribute__((noipa)) static void *second(void *arg)
{
    return arg;
}

__attribute__((noipa)) static void *third(void *arg)
{
    return arg;
}

int main(void)
{
    thread_create(first_stack, sizeof first_stack, THREAD_PRIORITY_MAIN - 1, 0, first, NULL,
                  "first");
    thread_create(second_stack, sizeof second_stack, THREAD_PRIORITY_MAIN - 1,
                  THREAD_CREATE_WOUT_YIELD, second, NULL, "second");
    thread_create(third_stack, sizeof third_stack, THREAD_PRIORITY_MAIN - 2, 0, third, NULL,
                  "third");
    return 0;
}
