/*
 * Host stand-in for the port's inline interrupt mask: the kernel's calls go
 * to the modelled mask (arch_stub.cpp), which counts and hooks them.
 */
#ifndef IRQ_ARCH_INLINE_H
#define IRQ_ARCH_INLINE_H

static inline unsigned int irq_arch_inline_disable(void)
{
    return irq_arch_disable();
}

static inline unsigned int irq_arch_inline_enable(void)
{
    return irq_arch_enable();
}

static inline void irq_arch_inline_restore(unsigned int state)
{
    irq_arch_restore(state);
}

static inline int irq_arch_inline_in(void)
{
    return irq_arch_in();
}

#endif /* IRQ_ARCH_INLINE_H */
