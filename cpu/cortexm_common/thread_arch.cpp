/*
 * Thread contexts on the Cortex-M4: the first frame of a new thread, the
 * start of threading with SVC and switch requests through PendSV. The switch
 * itself is context_switch.S.
 */
#include <cstddef>

#include "cpu.h"
#include "irq.h"
#include "stack_guard.h"
#include "thread.h"

/* context_switch.S reaches the saved stack pointer at the control block's address. */
static_assert(offsetof(thread_t, sp) == 0);

namespace {

constexpr uint32_t STACK_MARKER = 0x77777777;
constexpr uint32_t INITIAL_XPSR = 0x01000000;         /* Thumb bit only */
constexpr uint32_t EXCEPT_RET_TASK_MODE = 0xfffffffd; /* Thread mode, PSP, basic frame */

uint32_t as_word(const void *address)
{
    return reinterpret_cast<uintptr_t>(address);
}

}

#ifdef MODULE_STACK_GUARD
static_assert(THREAD_ARCH_STACK_RESERVED_MAX ==
              STACK_GUARD_ALIGN - alignof(void *) + STACK_GUARD_SIZE);
#endif

extern "C" {

uintptr_t thread_arch_stack_usable_start(const char *stack_start)
{
    return stack_guard_usable_start(stack_start);
}

/*
 * The frame, from the top down: marker, filler when needed to leave the
 * hardware frame 8-byte aligned, the words the processor pops on exception
 * return (xPSR, PC, LR, r12, r3-r0), r11-r4 and the EXC_RETURN value that
 * context_switch.S returns with. Register values only make them recognisable.
 * With the stack guard, the guard's MPU words too, at the bottom.
 */
char *thread_arch_stack_init(thread_task_func_t task_func, void *arg, void *stack_start,
                             int stack_size)
{
    uintptr_t top = (reinterpret_cast<uintptr_t>(stack_start) + stack_size) & ~uintptr_t{3};
    uint32_t *sp = reinterpret_cast<uint32_t *>(top);

    *--sp = STACK_MARKER;
    if (top % 8 == 0) {
        *--sp = ~STACK_MARKER;
    }
    *--sp = INITIAL_XPSR;
    *--sp = as_word(reinterpret_cast<const void *>(task_func));
    *--sp = as_word(reinterpret_cast<const void *>(&sched_task_exit));
    *--sp = 0; /* r12 */
    *--sp = 3;
    *--sp = 2;
    *--sp = 1;
    *--sp = as_word(arg);
    for (uint32_t reg = 11; reg >= 4; reg--) {
        *--sp = reg;
    }
    *--sp = EXCEPT_RET_TASK_MODE;
#ifdef MODULE_STACK_GUARD
    stack_guard_prepare(static_cast<char *>(stack_start));
#endif
    return reinterpret_cast<char *>(sp);
}

/* SVC with interrupts masked would escalate to HardFault: unmask first. */
void thread_arch_start_threading(void)
{
    irq_arch_enable();
    __asm__ __volatile__("svc #1");
    for (;;) {
    }
}

void thread_arch_yield(void)
{
    thread_arch_inline_yield();
}
}
