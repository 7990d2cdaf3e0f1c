/*
 * Bus transfers timed with the cycle counter: a 256-byte read from an SPI
 * NOR flash at 8 MHz (a fast-read command, then the data) and an I2C
 * register read at 400 kHz (a 2-byte register number, then 3 bytes after
 * a repeated START, the sensor's status word with its CRC). The cycles the
 * idle thread spends in lpm_arch_set are the ones the CPU was not busy.
 */
#include <stdint.h>
#include <stdio.h>

#include "cycle_counter.h"
#include "irq.h"
#include "lpm.h"
#include "periph/i2c.h"
#include "periph/spi.h"

static volatile uint32_t asleep;

lpm_mode_t __real_lpm_arch_set(lpm_mode_t target);

/* With interrupts masked, as in print-4k: the waking handler counts as busy. */
lpm_mode_t __wrap_lpm_arch_set(lpm_mode_t target)
{
    const unsigned state = irq_disable();
    uint32_t start = cycle_counter_now();
    lpm_mode_t res = __real_lpm_arch_set(target);
    asleep = asleep + (cycle_counter_now() - start);
    irq_restore(state);
    return res;
}

static void report(const char *what, unsigned bytes, uint32_t start, int result)
{
    const uint32_t total = cycle_counter_now() - start;
    printf("bench-buses: %s: %u bytes in %lu cycles, %lu asleep, result %d\n", what, bytes,
           (unsigned long)total, (unsigned long)asleep, result);
}

int main(void)
{
    static uint8_t data[256];
    const spi_config_t spi = {.sck_pin = 25, .mosi_pin = 23, .miso_pin = 24, .timeout_us = 0};
    const i2c_config_t i2c = {
        .scl_pin = 27, .sda_pin = 26, .speed = I2C_SPEED_400K, .timeout_us = 0};
    spi_init(0, &spi);
    spi_init_cs(0, 22);
    i2c_init(0, &i2c);
    cycle_counter_start();

    const uint8_t fast_read[] = {0x0B, 0, 0, 0, 0};
    asleep = 0;
    uint32_t start = cycle_counter_now();
    int result = spi_acquire(0, 22, SPI_MODE_0, SPI_CLK_8M, 0);
    if (result == 0) {
        result = spi_transfer(0, fast_read, NULL, sizeof(fast_read));
        if (result == 0) {
            result = spi_transfer(0, NULL, data, sizeof(data));
        }
        spi_release(0);
    }
    report("spi read", sizeof(data), start, result);

    const uint8_t status[] = {0xF3, 0x2D};
    asleep = 0;
    start = cycle_counter_now();
    result = i2c_write_read(0, 0x44, status, sizeof(status), data, 3);
    report("i2c register read", 3, start, result);
    return 0;
}
