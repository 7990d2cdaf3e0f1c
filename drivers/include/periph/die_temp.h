/*
 * The chip's die temperature (module periph_die_temp), measured on demand
 * in the sensor's 0.25 degC steps.
 */
#ifndef PERIPH_DIE_TEMP_H
#define PERIPH_DIE_TEMP_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Measures once, waiting for the result; returns hundredths of a degree
 * Celsius (a multiple of 25). Callers must not overlap. */
int32_t die_temp_read(void);

#ifdef __cplusplus
}
#endif

#endif /* PERIPH_DIE_TEMP_H */
