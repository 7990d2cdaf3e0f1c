/*
 * Host stand-in for the port's CPU configuration: the thread stack sizes the
 * kernel takes from the architecture, with the target's values.
 */
#ifndef CPU_CONF_H
#define CPU_CONF_H

#define THREAD_STACKSIZE_DEFAULT      (1024)
#define THREAD_EXTRA_STACKSIZE_PRINTF (512)
#define THREAD_STACKSIZE_IDLE         (256)

#endif /* CPU_CONF_H */
