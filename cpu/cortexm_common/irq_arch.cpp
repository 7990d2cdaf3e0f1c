/*
 * Interrupt masking through PRIMASK, the kernel's only mutual exclusion:
 * the out-of-line symbols of irq_arch_inline.h's bodies, for callers that
 * take the functions' addresses or are not built with the header.
 */
#include "irq.h"

extern "C" {

unsigned int irq_arch_disable(void)
{
    return irq_arch_inline_disable();
}

unsigned int irq_arch_enable(void)
{
    return irq_arch_inline_enable();
}

void irq_arch_restore(unsigned int state)
{
    irq_arch_inline_restore(state);
}

int irq_arch_in(void)
{
    return irq_arch_inline_in();
}
}
