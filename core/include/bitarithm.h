/*
 * Bit arithmetic the scheduler needs to find the most urgent run queue.
 */
#ifndef BITARITHM_H
#define BITARITHM_H

#ifdef __cplusplus
extern "C" {
#endif

/* Index of the least significant set bit of `v`; `v` must not be 0.
 * Inline: RBIT and CLZ on the Cortex-M4, two cycles whatever the level, and
 * the scheduler's choice stays free of a call. */
static inline unsigned int bitarithm_lsb(unsigned int v)
{
    return (unsigned int)__builtin_ctz(v);
}

#ifdef __cplusplus
}
#endif

#endif /* BITARITHM_H */
