/*
 * Kernel start-up: the idle and the main thread, and the start of threading.
 */
#ifndef KERNEL_INIT_H
#define KERNEL_INIT_H

#include "kernel_defines.h"

#ifdef __cplusplus
extern "C" {
#endif

/*
 * Creates the idle thread (identifier 1) and the main thread (identifier 2)
 * and starts threading. Called once, last, by the reset handler.
 */
NORETURN void kernel_init(void);

/* Names of the two start-up threads: "idle" and "main". */
extern const char *idle_name;
extern const char *main_name;

/* Entry of the idle thread: sleeps in LPM_IDLE between interrupts. */
NORETURN void *idle_thread(void *arg);

/* Entry of the main thread: auto_init, the banner, then main(). */
void *main_trampoline(void *arg);

#ifdef __cplusplus
}
#endif

#endif /* KERNEL_INIT_H */
