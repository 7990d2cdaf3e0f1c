/*
 * Random bytes from the chip's random number generator (module
 * periph_hwrng), with its bias correction on: each byte is uniform,
 * at a lower rate than the raw generator's.
 */
#ifndef PERIPH_HWRNG_H
#define PERIPH_HWRNG_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Fills `buf` with `len` random bytes, waiting for each. Thread code or
 * interrupts; callers in different contexts must not overlap. */
void hwrng_read(void *buf, size_t len);

#ifdef __cplusplus
}
#endif

#endif /* PERIPH_HWRNG_H */
