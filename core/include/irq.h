/*
 * Interrupt masking for kernel and driver code: irq_disable(),
 * irq_restore(), irq_enable() and irq_is_in(), as the port provides them.
 */
#ifndef IRQ_H
#define IRQ_H

#include "arch/irq_arch.h"

#endif /* IRQ_H */
