/*
 * Bit arithmetic the scheduler needs to find the most urgent run queue.
 */
#ifndef BITARITHM_H
#define BITARITHM_H

#ifdef __cplusplus
extern "C" {
#endif

/* Index of the least significant set bit of `v`; `v` must not be 0. */
unsigned int bitarithm_lsb(unsigned int v);

#ifdef __cplusplus
}
#endif

#endif /* BITARITHM_H */
