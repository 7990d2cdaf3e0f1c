/*
 * The host stand-in for the architecture layer and the UART driver. A switch
 * is modelled as the target's PendSV: requested by thread_arch_yield(), taken
 * once thread code runs unmasked or the last handler returns.
 */
#include "arch_stub.h"

#include <cstdlib>
#include <cstring>

#include "arch/irq_arch.h"
#include "arch/lpm_arch.h"
#include "arch/panic_arch.h"
#include "arch/thread_arch.h"
#include "irq.h"
#include "sched.h"

/* The heap bounds of the memory layout, heap_size bytes apart. */
asm(".pushsection .bss\n"
    ".balign 16\n"
    ".globl _sheap\n"
    ".globl _eheap\n"
    "_sheap:\n"
    ".space 1024\n"
    "_eheap:\n"
    ".popsection\n");
// The assembly text cannot use the C++ constant, so a change to heap_size needs the same change in
// the .space line.
static_assert(arch_stub::heap_size == 1024, "the region above has this size");

namespace arch_stub {

unsigned int primask;
int handler_depth;
unsigned int mask_count;
unsigned int yield_count;
unsigned int switch_count;
unsigned int primask_at_halt;
unsigned int primask_at_start;
std::function<void()> before_next_mask;
std::function<void()> pending_interrupt;
std::function<void()> after_switch;
std::function<void(lpm_mode_t)> on_lpm;
unsigned int stack_init_count;
unsigned int stack_reserved;
StackInit last_stack_init;
std::string uart_output;
uart_rx_cb_t uart_rx_cb;
void *uart_rx_arg;
uart_t uart_dev;
uint32_t uart_baudrate;

namespace {

// One flag, not a count: several requests made while masked or in a handler end in a single
// switch, so yield_count can exceed switch_count.
bool switch_pending;

void take_switch()
{
    // Cleared before the scheduler and the hook run, so a request made by after_switch is a new
    // one and is not wiped here.
    switch_pending = false;
    ++switch_count;
    sched_run();
    if (after_switch) {
        after_switch();
    }
}

void take_switch_if_due()
{
    if (switch_pending && handler_depth == 0 && primask == 0) {
        take_switch();
    }
}

/* What is held back while masked happens as thread code unmasks. */
void unmasked()
{
    if (handler_depth == 0 && pending_interrupt) {
        // Emptied before the call, so it runs once and a handler may arm the next one.
        auto handler = std::move(pending_interrupt);
        pending_interrupt = nullptr;
        interrupt(handler);
    }
    // Covers a switch requested while masked with no interrupt pending; after interrupt() has
    // taken the switch, the flag is clear and this does nothing.
    take_switch_if_due();
}

}

void interrupt(const std::function<void()> &handler)
{
    // While the depth is raised, a yield from the handler or from irq_handler_end() only sets the
    // flag. The depth must drop before the final check, or the switch would stay pending.
    ++handler_depth;
    handler();
    irq_handler_end();
    --handler_depth;
    take_switch_if_due();
}

void reset()
{
    // Halted and ThreadingStarted unwind past the code that would restore mask and depth, so both
    // are cleared here.
    primask = 0;
    handler_depth = 0;
    mask_count = 0;
    yield_count = 0;
    switch_count = 0;
    primask_at_halt = 0;
    primask_at_start = 0;
    before_next_mask = nullptr;
    pending_interrupt = nullptr;
    after_switch = nullptr;
    on_lpm = nullptr;
    stack_init_count = 0;
    stack_reserved = 0;
    last_stack_init = {};
    uart_output.clear();
    uart_rx_cb = nullptr;
    uart_rx_arg = nullptr;
    uart_dev = UART_UNDEF;
    uart_baudrate = 0;
    switch_pending = false;
}

}

using namespace arch_stub;

extern "C" unsigned int irq_arch_disable(void)
{
    // Only a call that really masks triggers the hook; a nested one leaves it armed. It is emptied
    // first, so that the hook can mask interrupts itself without running again.
    if (primask == 0 && before_next_mask) {
        auto late_interrupt = std::move(before_next_mask);
        before_next_mask = nullptr;
        late_interrupt();
    }
    ++mask_count;
    const unsigned int state = primask;
    primask = 1;
    return state;
}

extern "C" unsigned int irq_arch_enable(void)
{
    primask = 0;
    unmasked();
    return primask;
}

extern "C" void irq_arch_restore(unsigned int state)
{
    primask = state;
    // Nested sections rely on the saved state: the outer disable returned 0 and the inner one 1,
    // so the inner restore(1) stays masked and only restore(0) lets held-back work run.
    if (primask == 0) {
        unmasked();
    }
}

extern "C" int irq_arch_in(void)
{
    return handler_depth;
}

extern "C" uintptr_t thread_arch_stack_usable_start(const char *stack_start)
{
    return reinterpret_cast<uintptr_t>(stack_start) + stack_reserved;
}

extern "C" char *thread_arch_stack_init(thread_task_func_t task_func, void *arg, void *stack_start,
                                        int stack_size)
{
    // The stack grows down from the end of the area. stack_size must be at least
    // THREAD_ARCH_INITIAL_CONTEXT_MAX, or the fill would start below stack_start.
    char *top = static_cast<char *>(stack_start) + stack_size;
    char *sp = top - THREAD_ARCH_INITIAL_CONTEXT_MAX;
    std::memset(sp, context_fill, THREAD_ARCH_INITIAL_CONTEXT_MAX);
    ++stack_init_count;
    last_stack_init = {task_func, arg, static_cast<char *>(stack_start), stack_size, sp};
    return sp;
}

/* The host's threads do not run on their stack areas: nothing to move. */
extern "C" void thread_arch_run_on_stack(char *, void (*function)(unsigned int), unsigned int arg)
{
    // The function must leave by an exception; a plain return ends the test program.
    function(arg);
    std::abort();
}

extern "C" void thread_arch_start_threading(void)
{
    // The mask is recorded before it is lifted. This first switch bypasses take_switch(), so
    // after_switch does not run.
    primask_at_start = primask;
    primask = 0;
    ++switch_count;
    sched_run();
    throw ThreadingStarted{};
}

extern "C" void thread_arch_yield(void)
{
    ++yield_count;
    // From unmasked thread code the switch is over before this returns; otherwise it waits for the
    // unmasking or the outermost handler's return.
    switch_pending = true;
    take_switch_if_due();
}

extern "C" lpm_mode_t lpm_arch_set(lpm_mode_t target)
{
    if (on_lpm) {
        on_lpm(target);
    }
    return LPM_ON;
}

extern "C" void panic_arch(void)
{
    primask_at_halt = primask;
    throw Halted{};
}

extern "C" int uart_init(uart_t uart, uint32_t baudrate, uart_rx_cb_t rx_cb, void *arg)
{
    uart_dev = uart;
    uart_baudrate = baudrate;
    uart_rx_cb = rx_cb;
    uart_rx_arg = arg;
    return UART_OK;
}

extern "C" void uart_write(uart_t uart, const uint8_t *data, size_t len)
{
    // Only device 0 is captured; output to another device is dropped.
    if (uart == UART_DEV(0)) {
        uart_output.append(reinterpret_cast<const char *>(data), len);
    }
}
