/*
 * Contract of the interrupt mask: what the port's irq_arch_* functions must
 * guarantee, and the generic names under which the kernel calls them.
 * The kernel has no locks; masking interrupts is its only mutual exclusion.
 */
#ifndef ARCH_IRQ_ARCH_H
#define ARCH_IRQ_ARCH_H

#ifdef __cplusplus
extern "C" {
#endif

/*
 * Masks interrupts and returns the previous mask state. On return no
 * interrupt handler and no context switch can run until the state is given
 * back. The value is opaque: it is only ever passed to irq_arch_restore().
 * Pairs nest by value, no depth is counted.
 */
unsigned int irq_arch_disable(void);

/* Unmasks interrupts; returns the state read afterwards (always unmasked). */
unsigned int irq_arch_enable(void);

/*
 * Puts the mask back exactly as it was when irq_arch_disable() returned
 * `state`. A switch requested while masked takes place once the mask lifts.
 */
void irq_arch_restore(unsigned int state);

/* Non-zero in an interrupt or exception handler, zero in thread code. */
int irq_arch_in(void);

#ifdef __cplusplus
}
#endif

/* The port's inline forms of the four, irq_arch_inline_*(): the same
 * contract, for the calls below. */
#include "irq_arch_inline.h"

#ifdef __cplusplus
extern "C" {
#endif

static inline unsigned int irq_disable(void)
{
    return irq_arch_inline_disable();
}

static inline unsigned int irq_enable(void)
{
    return irq_arch_inline_enable();
}

static inline void irq_restore(unsigned int state)
{
    irq_arch_inline_restore(state);
}

static inline int irq_is_in(void)
{
    return irq_arch_inline_in();
}

#ifdef __cplusplus
}
#endif

#endif /* ARCH_IRQ_ARCH_H */
