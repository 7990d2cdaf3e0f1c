/*
 * Host stand-in for the port's inline switch request: the kernel's requests
 * go to the modelled PendSV (arch_stub.cpp).
 */
#ifndef THREAD_ARCH_INLINE_H
#define THREAD_ARCH_INLINE_H

static inline void thread_arch_inline_yield(void)
{
    thread_arch_yield();
}

#endif /* THREAD_ARCH_INLINE_H */
