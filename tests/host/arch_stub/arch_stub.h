/*
 * Host stand-in for the architecture layer and the UART driver, with the
 * knobs the kernel tests turn: a modelled interrupt mask and handler mode,
 * a PendSV-like deferred switch that runs sched_run(), and hooks that let a
 * test play what other threads and interrupts do meanwhile.
 */
#ifndef ARCH_STUB_H
#define ARCH_STUB_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "lpm.h"
#include "periph/uart.h"
#include "thread.h"

namespace arch_stub {

/* Thrown where the target would never return. */
struct Halted {};           /* panic_arch */
struct ThreadingStarted {}; /* thread_arch_start_threading, after its sched_run */

/* Modelled PRIMASK: 1 while interrupts are masked. */
extern unsigned int primask;
/* Nesting depth of modelled interrupt handlers; non-zero means handler mode. */
extern int handler_depth;

extern unsigned int mask_count;       /* irq_arch_disable calls */
extern unsigned int yield_count;      /* thread_arch_yield calls */
extern unsigned int switch_count;     /* switches carried out (sched_run calls) */
extern unsigned int primask_at_halt;  /* PRIMASK when panic_arch was entered */
extern unsigned int primask_at_start; /* PRIMASK when threading was (re)started */

/* Runs once, just before the next irq_arch_disable() that masks: an
 * interrupt arriving at the last moment. */
extern std::function<void()> before_next_mask;
/* Runs once as an interrupt handler when the mask is next lifted: an
 * interrupt that became pending while masked. */
extern std::function<void()> pending_interrupt;
/* Runs after each switch, in the context of the thread that now runs:
 * what happens elsewhere before control returns to the switched-out code. */
extern std::function<void()> after_switch;
/* Runs on every lpm_arch_set() call. */
extern std::function<void(lpm_mode_t)> on_lpm;

struct StackInit {
    thread_task_func_t task_func;
    void *arg;
    char *stack_start;
    int stack_size;
    char *sp;
};
extern unsigned int stack_init_count;
extern StackInit last_stack_init;
/* Bytes at the bottom of every stack area the stand-in keeps, as a port's
 * stack guard does; 0 unless a test sets it. */
extern unsigned int stack_reserved;
/* The stand-in's initial context fills THREAD_ARCH_INITIAL_CONTEXT_MAX bytes
 * at the top of the area with this byte. */
constexpr unsigned char context_fill = 0xC5;

/* The UART driver's side. */
extern std::string uart_output;
extern uart_rx_cb_t uart_rx_cb;
extern void *uart_rx_arg;
extern uart_t uart_dev;
extern uint32_t uart_baudrate;

/* The heap region the system-call hooks hand out. */
constexpr std::size_t heap_size = 1024;

/* Runs `handler` as an interrupt handler that may wake threads: it ends as
 * the UART interrupt does, yielding if a switch became due, and the switch
 * happens as it returns. */
void interrupt(const std::function<void()> &handler);

/* Back to the reset state; the kernel's tables are the fixture's business. */
void reset();

}

#endif /* ARCH_STUB_H */
