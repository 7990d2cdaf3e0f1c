/*
 * Stack sizes and other figures every Cortex-M CPU shares; a CPU's cpu_conf.h
 * includes this file and may set its own values first.
 */
#ifndef CPU_CONF_COMMON_H
#define CPU_CONF_COMMON_H

/* A thread's stack when nothing asks for more: 1024 bytes. */
#ifndef THREAD_STACKSIZE_DEFAULT
#define THREAD_STACKSIZE_DEFAULT (1024)
#endif

/* What a thread calling the C library's formatted output needs on top:
 * 512 bytes. */
#ifndef THREAD_EXTRA_STACKSIZE_PRINTF
#define THREAD_EXTRA_STACKSIZE_PRINTF (512)
#endif

/* The idle thread's stack: 224 bytes beside the stack guard's 32-byte
 * boundary and its STACK_GUARD_SIZE bytes, 256 without it. */
#ifndef THREAD_STACKSIZE_IDLE
#ifdef MODULE_STACK_GUARD
#define THREAD_STACKSIZE_IDLE (224 + STACK_GUARD_SIZE)
#else
#define THREAD_STACKSIZE_IDLE (256)
#endif
#endif

/* The main stack, used by the reset code and every exception handler. In
 * the hard-float build a handler may use the FPU: an exception taken in it
 * stacks the extended frame (104 bytes, not 32), and its functions keep
 * S16-S31 there too, so a fault in such a handler still finds room for the
 * full report. 512 bytes, 1024 in the hard-float build. */
#ifndef ISR_STACKSIZE
#ifdef __ARM_FP
#define ISR_STACKSIZE (1024U)
#else
#define ISR_STACKSIZE (512U)
#endif
#endif

#endif /* CPU_CONF_COMMON_H */
