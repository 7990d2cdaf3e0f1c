/*
 * Stack sizes and other figures every Cortex-M CPU shares; a CPU's cpu_conf.h
 * includes this file and may set its own values first.
 */
#ifndef CPU_CONF_COMMON_H
#define CPU_CONF_COMMON_H

#ifndef THREAD_STACKSIZE_DEFAULT
#define THREAD_STACKSIZE_DEFAULT        (1024)
#endif

/* What a thread calling the C library's formatted output needs on top. */
#ifndef THREAD_EXTRA_STACKSIZE_PRINTF
#define THREAD_EXTRA_STACKSIZE_PRINTF   (512)
#endif

#ifndef THREAD_STACKSIZE_IDLE
#define THREAD_STACKSIZE_IDLE           (256)
#endif

/* The main stack, used by the reset code and every exception handler. */
#ifndef ISR_STACKSIZE
#define ISR_STACKSIZE                   (512U)
#endif

#endif /* CPU_CONF_COMMON_H */
