/*
 * Host stand-in for the port's cpu.h: what the kernel takes from it, the
 * report of the panicking caller's address.
 */
#ifndef CPU_H
#define CPU_H

#include <stdio.h>

#include "cpu_conf.h"

/* Must stay inlined so that the address is that of core_panic's caller. */
__attribute__((always_inline)) static inline void cpu_print_last_instruction(void)
{
    printf("%p\n", __builtin_return_address(0));
}

#endif /* CPU_H */
