/*
 * JEDEC SPI NOR flash (module spi_nor), as the Winbond W25Q family answers
 * it: JEDEC ID, fast read, page program, 4 KiB sector and chip erase, each
 * write enabled first and polled on the status register's busy bit until
 * done. Needs periph_spi, with the bus initialised by the caller.
 */
#ifndef SPI_NOR_H
#define SPI_NOR_H

#include <stddef.h>
#include <stdint.h>

#include "periph/spi.h"

#ifdef __cplusplus
extern "C" {
#endif

#define SPI_NOR_PAGE_SIZE   (256u)
#define SPI_NOR_SECTOR_SIZE (4096u)

typedef struct {
    spi_t bus;
    unsigned cs;
    spi_clk_t clk;
    uint8_t id[3]; /* manufacturer, memory type, capacity */
    uint32_t size; /* bytes: 2^capacity */
} spi_nor_t;

/* Reads the JEDEC ID and the size it gives. Returns 0; -ENXIO when no
 * flash answers (an ID of all ones or all zeros); -EINVAL for bad
 * arguments; the bus's errors. */
int spi_nor_init(spi_nor_t *dev, spi_t bus, unsigned cs, spi_clk_t clk);

/* Reads `len` bytes from `addr`. -EINVAL past the end. */
int spi_nor_read(const spi_nor_t *dev, uint32_t addr, void *data, size_t len);

/* Programs `len` bytes at `addr`, page by page; programming only clears
 * bits. -EINVAL past the end; -EIO when the flash does not take the write
 * enable; -ETIMEDOUT when it stays busy. Thread code: sleeps while busy. */
int spi_nor_program(const spi_nor_t *dev, uint32_t addr, const void *data, size_t len);

/* Erases the sector at `addr` (sector-aligned), or the whole chip, to all
 * ones; errors as spi_nor_program. */
int spi_nor_erase_sector(const spi_nor_t *dev, uint32_t addr);
int spi_nor_erase_chip(const spi_nor_t *dev);

#ifdef __cplusplus
}
#endif

#endif /* SPI_NOR_H */
