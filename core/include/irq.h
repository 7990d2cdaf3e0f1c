/*
 * Interrupt masking for kernel and driver code: irq_disable(),
 * irq_restore(), irq_enable() and irq_is_in(), as the port provides them;
 * and irq_handler_end(), the last step of every interrupt handler.
 */
#ifndef IRQ_H
#define IRQ_H

#include "arch/irq_arch.h"
#include "sched.h"
#include "thread.h"

#ifdef __cplusplus
extern "C" {
#endif

/*
 * The last statement of every interrupt handler that may wake a thread. A
 * handler cannot switch threads itself: while it runs the kernel only notes
 * that a switch is due (sched_context_switch_request). Here the handler
 * yields if so, and the woken thread runs as soon as all handlers have
 * returned. The note is left for sched_run() to clear. Handler context only.
 */
static inline void irq_handler_end(void)
{
    if (sched_context_switch_request) {
        thread_yield();
    }
}

#ifdef __cplusplus
}
#endif

#endif /* IRQ_H */
