/*
 * SPI controller (module periph_spi): SPIM2 with EasyDMA, the instance no
 * I2C controller shares (SPIM0 and SPIM1 share TWIM0's and TWIM1's).
 * Chip selects are GPIO pins, active low. A thread takes the bus with
 * spi_acquire, which selects the device, transfers any number of times,
 * and gives it back with spi_release; transfers are interrupt-driven with
 * the caller asleep. Needs the timer module for its timeouts.
 */
#ifndef PERIPH_SPI_H
#define PERIPH_SPI_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef unsigned spi_t; /* 0: SPIM2 */
#define SPI_NUMOF (1u)

typedef enum {
    SPI_MODE_0, /* CPOL 0, CPHA 0 */
    SPI_MODE_1, /* CPOL 0, CPHA 1 */
    SPI_MODE_2, /* CPOL 1, CPHA 0 */
    SPI_MODE_3, /* CPOL 1, CPHA 1 */
} spi_mode_t;

typedef enum {
    SPI_CLK_125K,
    SPI_CLK_250K,
    SPI_CLK_500K,
    SPI_CLK_1M,
    SPI_CLK_2M,
    SPI_CLK_4M,
    SPI_CLK_8M,
} spi_clk_t;

typedef struct {
    uint8_t sck_pin, mosi_pin, miso_pin; /* P0 pins */
    uint32_t timeout_us;                 /* a transfer longer than this fails; 0: 100 ms */
} spi_config_t;

/* Configures and enables the controller. Returns 0; -EINVAL for a bad bus
 * or pin. Call once, before any transfer. */
int spi_init(spi_t bus, const spi_config_t *config);

/* Makes P0 pin `cs` a chip select: an output, high (deselected). Returns
 * 0, -EINVAL for a bad pin. */
int spi_init_cs(spi_t bus, unsigned cs);

/* Takes the bus for the calling thread (waiting for another to release
 * it), sets the mode, the clock and the bit order, and drives `cs` low.
 * Returns 0; -EINVAL for a bad bus, pin, mode or clock (nothing held). */
int spi_acquire(spi_t bus, unsigned cs, spi_mode_t mode, spi_clk_t clk, int lsb_first);
/* Drives the chip select high and gives the bus back. */
void spi_release(spi_t bus);

/*
 * Exchanges `len` bytes with the selected device: sends `out` (0xFF bytes
 * when null) and stores what comes back in `in` (dropped when null, which
 * must otherwise be in RAM). Any length (EasyDMA moves 255 bytes at a time).
 * Returns 0; -EINVAL for bad arguments; -ETIMEDOUT when a part does not
 * end in time (the controller is then reset). Hold the bus (spi_acquire).
 */
int spi_transfer(spi_t bus, const void *out, void *in, size_t len);

#ifdef __cplusplus
}
#endif

#endif /* PERIPH_SPI_H */
