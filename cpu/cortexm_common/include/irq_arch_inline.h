/*
 * The interrupt mask as inline code: what irq_disable() and its siblings
 * (arch/irq_arch.h) expand to, so that a short masked section costs its two
 * instructions rather than two calls. irq_arch.cpp gives the same bodies
 * their out-of-line symbols.
 */
#ifndef IRQ_ARCH_INLINE_H
#define IRQ_ARCH_INLINE_H

#include "core_intrinsics.h"

#ifdef __cplusplus
extern "C" {
#endif

__attribute__((always_inline)) static inline unsigned int irq_arch_inline_disable(void)
{
    const uint32_t mask = __get_PRIMASK();
    __disable_irq();
    return mask;
}

__attribute__((always_inline)) static inline unsigned int irq_arch_inline_enable(void)
{
    __enable_irq();
    return __get_PRIMASK();
}

__attribute__((always_inline)) static inline void irq_arch_inline_restore(unsigned int state)
{
    __set_PRIMASK(state);
}

__attribute__((always_inline)) static inline int irq_arch_inline_in(void)
{
    return (int)(__get_IPSR() & 0xFF);
}

#ifdef __cplusplus
}
#endif

#endif /* IRQ_ARCH_INLINE_H */
