/*
 * Contract of the architecture's last step of every kernel panic.
 */
#ifndef ARCH_PANIC_ARCH_H
#define ARCH_PANIC_ARCH_H

#include "kernel_defines.h"

#ifdef __cplusplus
extern "C" {
#endif

/*
 * Halts the processor for good. Called by core_panic() with interrupts
 * disabled, after the panic text has been printed; must not return.
 */
NORETURN void panic_arch(void);

#ifdef __cplusplus
}
#endif

#endif /* ARCH_PANIC_ARCH_H */
