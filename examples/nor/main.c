/*
 * An SPI NOR flash (a W25Q16) on the nRF52 DK's Arduino SPI pins (SCK
 * P0.25, MOSI P0.23, MISO P0.24, chip select P0.22): what the last run left
 * in the first sector is reported, then a record with a run count is
 * written, read back and checked; the second sector is written and erased.
 * The first sector's record survives to the next run. The chip then
 * switches itself off, which ends a run on the emulated board.
 */
#include <stdio.h>
#include <string.h>

#include "lpm.h"
#include "periph/spi.h"
#include "spi_nor.h"

#define FLASH_BUS 0
#define FLASH_CS  22

static spi_nor_t flash;

typedef struct {
    char magic[8];
    unsigned runs;
} record_t;

static const char magic[8] = "TARNNOR";

static int check(const char *what, int result)
{
    printf("%s: %s", what, result == 0 ? "ok\n" : "");
    if (result != 0) {
        printf("failed (%d)\n", result);
    }
    return result;
}

int main(void)
{
    const spi_config_t config = {.sck_pin = 25, .mosi_pin = 23, .miso_pin = 24, .timeout_us = 0};
    spi_init(FLASH_BUS, &config);
    if (check("flash", spi_nor_init(&flash, FLASH_BUS, FLASH_CS, SPI_CLK_8M)) != 0) {
        lpm_arch_set(LPM_OFF);
        return 1;
    }
    printf("id %02x %02x %02x, %lu bytes\n", flash.id[0], flash.id[1], flash.id[2],
           (unsigned long)flash.size);

    record_t record;
    spi_nor_read(&flash, 0, &record, sizeof(record));
    const unsigned runs = memcmp(record.magic, magic, sizeof(magic)) == 0 ? record.runs : 0;
    if (runs == 0) {
        puts("sector 0: no record yet");
    }
    else {
        printf("sector 0: record of run %u kept\n", runs);
    }

    memcpy(record.magic, magic, sizeof(magic));
    record.runs = runs + 1;
    check("sector 0 erased", spi_nor_erase_sector(&flash, 0));
    check("record written", spi_nor_program(&flash, 0, &record, sizeof(record)));
    record_t back;
    spi_nor_read(&flash, 0, &back, sizeof(back));
    printf("record read back: %s\n",
           memcmp(&back, &record, sizeof(record)) == 0 ? "same" : "DIFFERENT");

    static uint8_t pattern[600], readback[600];
    for (unsigned i = 0; i < sizeof(pattern); i++) {
        pattern[i] = (uint8_t)(i * 7 + 3);
    }
    check("sector 1 erased", spi_nor_erase_sector(&flash, SPI_NOR_SECTOR_SIZE));
    check("600 bytes over three pages written",
          spi_nor_program(&flash, SPI_NOR_SECTOR_SIZE + 100, pattern, sizeof(pattern)));
    spi_nor_read(&flash, SPI_NOR_SECTOR_SIZE + 100, readback, sizeof(readback));
    printf("600 bytes read back: %s\n",
           memcmp(pattern, readback, sizeof(pattern)) == 0 ? "same" : "DIFFERENT");
    check("sector 1 erased again", spi_nor_erase_sector(&flash, SPI_NOR_SECTOR_SIZE));
    spi_nor_read(&flash, SPI_NOR_SECTOR_SIZE + 100, readback, sizeof(readback));
    unsigned erased = 0;
    for (unsigned i = 0; i < sizeof(readback); i++) {
        erased += readback[i] == 0xFF;
    }
    printf("after the erase: %u of %u bytes read 0xff\n", erased, (unsigned)sizeof(readback));
    lpm_arch_set(LPM_OFF);
    return 0;
}
