/*
 * The edges of a thread's stack area, one case per run (named_case.h):
 * - create_sizes: areas too small for the control block, the first context
 *   and the guard are refused with -EINVAL, at every alignment; the
 *   smallest THREAD_STACKSIZE_MINIMUM promises is accepted at every one.
 * - switch_overflow: a thread whose stack has room for the processor's
 *   frame but not for the registers the switch saves below it: the report
 *   names the thread, not the switch routine.
 */
#include <errno.h>
#include <stdint.h>
#include <stdio.h>

#include "named_case.h"
#include "sched.h"
#include "settle.h"
#include "stack_guard.h"
#include "thread.h"

static char area[512] __attribute__((aligned(32)));

static void *never_runs(void *arg)
{
    return arg;
}

static void create_sizes(void)
{
    static const int sizes[] = {128, THREAD_STACKSIZE_MINIMUM - 1, THREAD_STACKSIZE_MINIMUM};
    printf("THREAD_STACKSIZE_MINIMUM %d\n", (int)THREAD_STACKSIZE_MINIMUM);
    for (unsigned i = 0; i < sizeof(sizes) / sizeof(sizes[0]); i++) {
        printf("%d bytes at offsets 0-31:", sizes[i]);
        int refused = 0;
        int accepted = 0;
        for (int offset = 0; offset < 32; offset++) {
            kernel_pid_t pid = thread_create(area + offset, sizes[i], 5, THREAD_CREATE_SLEEPING,
                                             never_runs, NULL, "never");
            if (pid == -EINVAL) {
                refused++;
            }
            else if (pid > 0) {
                accepted++;
                /* Not run: give the identifier back by hand. */
                sched_threads[pid] = NULL;
                sched_num_threads = sched_num_threads - 1;
            }
        }
        printf(" %d refused, %d accepted\n", refused, accepted);
    }
}

/* Leaves room below sp for the processor's eight-word frame and nothing
 * more, then asks for a switch: PendSV's save of r4-r11 goes below the
 * usable stack. */
__attribute__((naked)) static void switch_at_the_bottom(__attribute__((unused)) uintptr_t sp)
{
    __asm__ volatile("mov    sp, r0\n"
                     "ldr    r1, =0xE000ED04\n" /* ICSR */
                     "ldr    r2, =0x10000000\n" /* PENDSVSET */
                     "str    r2, [r1]\n"
                     "dsb\n"
                     "isb\n"
                     "b      .\n"
                     ".pool\n");
}

static void *at_the_bottom(void *arg)
{
    (void)arg;
    switch_at_the_bottom(stack_guard_usable_start(area) + 32);
    return NULL;
}

static void switch_overflow(void)
{
    thread_create(area, sizeof(area), 5, 0, at_the_bottom, NULL, "bottom");
    puts("not reached");
}

int main(void)
{
    static const named_case_t cases[] = {
        {"create_sizes", create_sizes},
        {"switch_overflow", switch_overflow},
    };
    named_case_run(cases, sizeof(cases) / sizeof(cases[0]));
    puts("stack_limits: done");
    return 0;
}
