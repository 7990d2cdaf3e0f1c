/*
 * Interrupt masking through PRIMASK, the kernel's only mutual exclusion.
 * Kept out of line: the kernel calls these as functions.
 */
#include "cpu.h"
#include "irq.h"

extern "C" {

[[gnu::hot]] unsigned int irq_arch_disable(void)
{
    uint32_t mask = __get_PRIMASK();
    __disable_irq();
    return mask;
}

unsigned int irq_arch_enable(void)
{
    __enable_irq();
    return __get_PRIMASK();
}

[[gnu::hot]] void irq_arch_restore(unsigned int state)
{
    __set_PRIMASK(state);
}

[[gnu::hot]] int irq_arch_in(void)
{
    return static_cast<int>(__get_IPSR() & 0xFF);
}
}
