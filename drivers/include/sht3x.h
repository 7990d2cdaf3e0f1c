/*
 * Sensirion SHT3x temperature and humidity sensor on I2C (module sht3x):
 * single-shot measurements at high repeatability, each word's CRC-8
 * checked. Needs periph_i2c, with the bus initialised by the caller.
 */
#ifndef SHT3X_H
#define SHT3X_H

#include <stdint.h>

#include "mutex.h"
#include "periph/i2c.h"

#ifdef __cplusplus
extern "C" {
#endif

#define SHT3X_ADDR_DEFAULT (0x44) /* ADDR pin low; 0x45 with it high */

typedef struct {
    i2c_t bus;
    uint8_t addr;
    mutex_t lock; /* one measurement at a time */
} sht3x_t;

typedef struct {
    int32_t temperature; /* hundredths of a degree Celsius */
    int32_t humidity;    /* hundredths of a percent relative humidity */
} sht3x_reading_t;

/* Sets up `dev` (even when it fails) and checks that the sensor answers
 * (it reads its status register). Returns 0, or the errors of
 * sht3x_measure. */
int sht3x_init(sht3x_t *dev, i2c_t bus, uint8_t addr);

/*
 * Measures once, sleeping through the measurement time (15 ms), and gives
 * the result rounded to hundredths. Threads measuring with one sensor take
 * turns; the bus is free for others meanwhile. Returns 0; -ENXIO when the sensor does
 * not answer; -EIO when it NACKs a byte; -EBADMSG when a CRC is wrong;
 * -ETIMEDOUT when the bus is stuck; -EINVAL for null arguments. Thread code.
 */
int sht3x_measure(sht3x_t *dev, sht3x_reading_t *reading);

#ifdef __cplusplus
}
#endif

#endif /* SHT3X_H */
