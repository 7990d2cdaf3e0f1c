/*
 * The edges of a thread's stack area, one case per run (named_case.h):
 * - create_sizes: areas too small for the control block, the first context
 *   and the guard are refused with -EINVAL, at every alignment; the
 *   smallest THREAD_STACKSIZE_MINIMUM promises is accepted at every one.
 * - switch_overflow: a thread whose stack has room for the processor's
 *   frame but not for the registers the switch saves below it: the report
 *   names the thread, not the switch routine.
 * - frame_at_limit: a thread recursing through frames as large as the
 *   build admits, each written from its low end first, is reported as that
 *   thread's overflow, and the words below its stack area are unchanged.
 * - step_at_limit: the deepest write the build admits, right after the
 *   largest frame at the bottom of the usable stack (a push of 40 bytes;
 *   an exception frame with FP state in the hard-float build), lands on
 *   the guard's first byte: the same report, the same words intact.
 * The hard-float build runs them too (stack_limits_fpu).
 */
#include <errno.h>
#include <stdint.h>
#include <stdio.h>

#include "cpu.h"
#include "named_case.h"
#include "sched.h"
#include "settle.h"
#include "stack_guard.h"
#include "thread.h"

static char area[512] __attribute__((aligned(32)));

/* A stack area with a fence of known words just below it. */
static struct {
    uint32_t fence[16];
    char area[1024];
} fenced __attribute__((aligned(32)));

static int fence_checked;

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

/* Never reached: the recursion is not endless to the compiler. */
static volatile unsigned depth_limit = ~0U;

/* Every level reserves about the largest frame the build admits and
 * writes it from its lowest word up. */
static unsigned descend(unsigned depth)
{
    volatile uint32_t frame[(STACK_GUARD_FRAME_LIMIT - 16) / 4];
    for (unsigned i = 0; i < sizeof(frame) / sizeof(frame[0]); i++) {
        frame[i] = depth;
    }
    if (depth == depth_limit) {
        return 0;
    }
    return descend(depth + 1) + frame[1];
}

static void *at_limit(void *arg)
{
    (void)arg;
    return (void *)(uintptr_t)descend(0);
}

/* From the bottom of the usable stack: the largest frame, then the largest
 * write that can follow it, whose lowest word the processor writes first:
 * a callee's push, or in the hard-float build the exception frame of a
 * thread with FP state (PendSV's, asked for here; the stack pointer is
 * realigned by 4 first). */
__attribute__((naked)) static void step_below(__attribute__((unused)) uintptr_t sp)
{
#ifdef __ARM_FP
    __asm__ volatile("mov    sp, r0\n"
                     "sub    sp, sp, %0\n"
                     "vmov   s0, r0\n"          /* FP state: the frame is extended */
                     "ldr    r1, =0xE000ED04\n" /* ICSR */
                     "ldr    r2, =0x10000000\n" /* PENDSVSET */
                     "str    r2, [r1]\n"
                     "dsb\n"
                     "isb\n"
                     "b      .\n"
                     ".pool\n" ::"i"(STACK_GUARD_FRAME_LIMIT));
#else
    __asm__ volatile("mov    sp, r0\n"
                     "sub    sp, sp, %0\n"
                     "push   {r3-r11, lr}\n"
                     "b      .\n" ::"i"(STACK_GUARD_FRAME_LIMIT));
#endif
}

static void *step_at_bottom(void *arg)
{
    (void)arg;
    step_below(stack_guard_usable_start(fenced.area));
    return NULL;
}

static void overflow_fenced(thread_task_func_t task)
{
    for (unsigned i = 0; i < sizeof(fenced.fence) / sizeof(fenced.fence[0]); i++) {
        fenced.fence[i] = 0xFE4CE000 + i;
    }
    fence_checked = 1;
    thread_create(fenced.area, sizeof(fenced.area), 5, 0, task, NULL, "deep");
    puts("not reached");
}

static void frame_at_limit(void)
{
    overflow_fenced(at_limit);
}

static void step_at_limit(void)
{
    overflow_fenced(step_at_bottom);
}

void __real_panic_arch(void);

/* Once the fault report is out: the fence, and where the fault was (the
 * address MMFAR holds, or for a stacking fault, which records none, the
 * frame's). */
void __wrap_panic_arch(void)
{
    if (fence_checked) {
        unsigned changed = 0;
        for (unsigned i = 0; i < sizeof(fenced.fence) / sizeof(fenced.fence[0]); i++) {
            changed += fenced.fence[i] != 0xFE4CE000 + i;
        }
        printf("words below the stack area changed: %u\n", changed);
        uintptr_t at = SCB->MMFAR;
        if (!(SCB->CFSR & SCB_CFSR_MMARVALID_Msk)) {
            __asm__ volatile("mrs %0, psp" : "=r"(at));
        }
        const int in_guard =
            at >= (uintptr_t)fenced.area && at < stack_guard_usable_start(fenced.area);
        printf("fault in the guard: %s%s\n", in_guard ? "yes" : "no",
               at == (uintptr_t)fenced.area ? ", at its first byte" : "");
    }
    __real_panic_arch();
}

int main(void)
{
    static const named_case_t cases[] = {
        {"create_sizes", create_sizes},
        {"switch_overflow", switch_overflow},
        {"frame_at_limit", frame_at_limit},
        {"step_at_limit", step_at_limit},
    };
    named_case_run(cases, sizeof(cases) / sizeof(cases[0]));
    puts("stack_limits: done");
    return 0;
}
