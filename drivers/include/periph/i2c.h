/*
 * I2C controller (module periph_i2c): TWIM0 and TWIM1 with EasyDMA, one
 * transaction at a time per bus, interrupt-driven with the calling thread
 * asleep until it ends. A transaction is a write, a read, or a write then
 * a read joined by a repeated START, ended by a STOP. Threads sharing a bus
 * are serialised by each call (or hold it across calls with i2c_acquire).
 * Needs the timer module for its timeouts. TWIM0 shares its instance with
 * SPIM0, TWIM1 with SPIM1: one of each pair at a time.
 */
#ifndef PERIPH_I2C_H
#define PERIPH_I2C_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef unsigned i2c_t; /* 0: TWIM0, 1: TWIM1 */
#define I2C_NUMOF (2u)
/* EasyDMA moves at most this many bytes per part (MAXCNT is 8 bits). */
#define I2C_PART_MAX (255u)
/* The longest value i2c_reg_write takes after its register byte. */
#define I2C_REG_WRITE_MAX (32u)

typedef enum {
    I2C_SPEED_100K,
    I2C_SPEED_250K,
    I2C_SPEED_400K,
} i2c_speed_t;

typedef struct {
    uint8_t scl_pin, sda_pin; /* P0 pins */
    i2c_speed_t speed;
    uint32_t timeout_us; /* a transaction longer than this fails; 0: 100 ms */
} i2c_config_t;

/* Configures and enables the controller. Returns 0; -EINVAL for a bad bus,
 * pin or speed. Call once per bus, before any transfer. */
int i2c_init(i2c_t dev, const i2c_config_t *config);

/* Holds the bus for this thread across several calls (they lock it only
 * when not held). Thread code. */
void i2c_acquire(i2c_t dev);
void i2c_release(i2c_t dev);

/*
 * Writes `tx_len` bytes then, with a repeated START, reads `rx_len` bytes
 * from the target at 7-bit `addr`; either length may be 0 (not both), and
 * each is at most I2C_PART_MAX. Buffers may be anywhere (bytes outside RAM
 * are copied, up to 32). Returns 0; -ENXIO when the address is NACKed (no
 * device, or one too busy to answer), -EIO when a data byte is NACKed,
 * -ETIMEDOUT when the transaction does not end in time (a target holding
 * SCL low; the controller is then reset), -EINVAL for bad arguments.
 * Thread code.
 */
int i2c_write_read(i2c_t dev, uint8_t addr, const void *tx, size_t tx_len, void *rx, size_t rx_len);
int i2c_write(i2c_t dev, uint8_t addr, const void *data, size_t len);
int i2c_read(i2c_t dev, uint8_t addr, void *data, size_t len);

/* A register access: the register's number, then (write) the value or
 * (read, after a repeated START) `len` bytes from it. */
int i2c_reg_read(i2c_t dev, uint8_t addr, uint8_t reg, void *data, size_t len);
int i2c_reg_write(i2c_t dev, uint8_t addr, uint8_t reg, const void *data, size_t len);

#ifdef __cplusplus
}
#endif

#endif /* PERIPH_I2C_H */
