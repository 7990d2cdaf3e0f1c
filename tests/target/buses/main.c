/*
 * The I2C and SPI drivers and the two device drivers against the devices
 * the run attaches (tests.cmake): a sensor at 0x44, one NACKing data at
 * 0x45, one with a bad CRC at 0x46, nothing at 0x50, a NOR flash behind
 * P0.22 and nothing behind P0.21. Every error the drivers give is shown;
 * a second thread shares the I2C bus, and a lower-priority thread counts
 * while a transfer runs, which it can only do while the caller sleeps.
 * With a sensor holding SCL (the second run) every I2C call times out.
 */
#include <stdio.h>
#include <string.h>

#include "lpm.h"
#include "periph/i2c.h"
#include "periph/spi.h"
#include "sht3x.h"
#include "spi_nor.h"
#include "thread.h"

static void show(const char *what, int result)
{
    printf("%s: %d\n", what, result);
}

static void print_reading(const char *who, const sht3x_reading_t *r)
{
    /* Both values are in hundredths. The sign is printed apart from the digits because division
       drops it for values between -1 and 0 degrees: -5 gives 0 whole and 5 hundredths, shown as
       "-0.05". Humidity gets no such care and must not be negative. */
    const long t = r->temperature, h = r->humidity;
    printf("%s: %s%ld.%02ld C, %ld.%02ld %%RH\n", who, t < 0 ? "-" : "", (t < 0 ? -t : t) / 100,
           (t < 0 ? -t : t) % 100, h / 100, h % 100);
}

/* Being const, this lies in flash; the checks cast the const away to offer it as a receive buffer. */
static const uint8_t in_flash[1] = {0};
static char second_stack[THREAD_STACKSIZE_MAIN];
static char counter_stack[THREAD_STACKSIZE_DEFAULT];
static volatile unsigned counted;
/* 1 means the second thread has not finished, so a measurement must never give 1 as its result, or
   i2c_checks would wait forever. */
static volatile int second_result = 1;

/* Stops at the first failure and publishes its result only once, at the end. The sensor it works
   on lives in the stack frame of i2c_checks. */
static void *second_thread(void *arg)
{
    sht3x_t *sensor = arg;
    sht3x_reading_t reading;
    int result = 0;
    for (int i = 0; i < 3 && result == 0; i++) {
        result = sht3x_measure(sensor, &reading);
    }
    second_result = result;
    return NULL;
}

static void *counter_thread(void *arg)
{
    (void)arg;
    for (;;) {
        counted = counted + 1;
    }
    return NULL;
}

static void i2c_checks(void)
{
    const i2c_config_t config = {
        .scl_pin = 27, .sda_pin = 26, .speed = I2C_SPEED_400K, .timeout_us = 5000};
    show("i2c_init bus 2", i2c_init(2, &config));
    show("i2c_init", i2c_init(0, &config));

    sht3x_t sensor;
    show("sht3x_init 0x44", sht3x_init(&sensor, 0, 0x44));
    sht3x_reading_t reading = {0, 0};
    const int measured = sht3x_measure(&sensor, &reading);
    show("sht3x_measure 0x44", measured);
    /* After a failure the reading holds nothing worth printing, as in the run where SCL is held. */
    if (measured == 0) {
        print_reading("0x44", &reading);
    }

    const uint8_t measure[] = {0x24, 0x00};
    uint8_t frame[6];
    /* Starts the conversion that the next read must find unfinished; a wait between the two would
       change the case. */
    show("write a measurement command", i2c_write(0, 0x44, measure, sizeof(measure)));
    show("read at once, the sensor busy", i2c_read(0, 0x44, frame, sizeof(frame)));
    /* Here no device acknowledges the address, whereas 0x45 below acknowledges its address and
       refuses the data, so the two kinds of NACK can be told apart. */
    show("nothing at 0x50", i2c_write(0, 0x50, measure, sizeof(measure)));
    show("register read at 0x50", i2c_reg_read(0, 0x50, 0x0F, frame, 1));
    show("data NACKed at 0x45", i2c_write(0, 0x45, measure, sizeof(measure)));
    show("register write NACKed at 0x45", i2c_reg_write(0, 0x45, 0x24, measure, 1));
    sht3x_t bad;
    show("sht3x_init, bad CRC at 0x46", sht3x_init(&bad, 0, 0x46));
    show("sht3x_measure, bad CRC at 0x46", sht3x_measure(&bad, &reading));
    show("length 0", i2c_write(0, 0x44, measure, 0));
    show("address 0x80", i2c_write(0, 0x80, measure, sizeof(measure)));
    show("read into flash", i2c_read(0, 0x44, (void *)in_flash, 1));
    /* The frame has only 6 bytes, so the call counts on the length being refused before the data
       is read. */
    show("register write too long", i2c_reg_write(0, 0x44, 0, frame, I2C_REG_WRITE_MAX + 1));

    /* The new thread is more urgent than main but does not start at once, so main goes on into its
       own measurements and the two compete for the bus. */
    thread_create(second_stack, sizeof(second_stack), THREAD_PRIORITY_MAIN - 1,
                  THREAD_CREATE_WOUT_YIELD, second_thread, &sensor, "second");
    int result = 0;
    for (int i = 0; i < 3 && result == 0; i++) {
        result = sht3x_measure(&sensor, &reading);
    }
    show("main thread's measurements beside another thread's", result);
    /* Leaving this function earlier would take the sensor away from under the second thread. */
    while (second_result == 1) {
        thread_yield();
    }
    show("the other thread's", second_result);
    /* The thread that measures is the one holding the bus, so this tries the holder's own calls,
       not a contest between threads. */
    i2c_acquire(0);
    result = sht3x_measure(&sensor, &reading);
    i2c_release(0);
    show("a measurement with the bus held", result);
}

static void spi_checks(void)
{
    const spi_config_t config = {.sck_pin = 25, .mosi_pin = 23, .miso_pin = 24, .timeout_us = 0};
    show("spi_init bus 1", spi_init(1, &config));
    show("spi_init", spi_init(0, &config));
    spi_nor_t none;
    show("no flash behind P0.21", spi_nor_init(&none, 0, 21, SPI_CLK_8M));
    spi_nor_t flash;
    show("spi_nor_init", spi_nor_init(&flash, 0, 22, SPI_CLK_8M));
    printf("id %02x %02x %02x, %lu bytes\n", flash.id[0], flash.id[1], flash.id[2],
           (unsigned long)flash.size);

    static uint8_t data[300], back[300];
    for (unsigned i = 0; i < sizeof(data); i++) {
        data[i] = (uint8_t)(i ^ 0x5A);
    }
    show("erase sector 2", spi_nor_erase_sector(&flash, 2 * SPI_NOR_SECTOR_SIZE));
    /* Offset 200 leaves 56 bytes in the first 256-byte page; the other 244 must go to the next
       page, since a NOR chip would wrap to the start of the same page. */
    show("program 300 bytes across a page",
         spi_nor_program(&flash, 2 * SPI_NOR_SECTOR_SIZE + 200, data, 300));
    show("read them", spi_nor_read(&flash, 2 * SPI_NOR_SECTOR_SIZE + 200, back, sizeof(back)));
    printf("read back: %s\n", memcmp(data, back, sizeof(data)) == 0 ? "same" : "DIFFERENT");
    const uint8_t zeros[2] = {0, 0};
    /* Programming only clears bits, so writing 5a 5b over the zeros must still read back as 00 00
       until the sector is erased. */
    spi_nor_program(&flash, 2 * SPI_NOR_SECTOR_SIZE + 200, zeros, 2);
    spi_nor_program(&flash, 2 * SPI_NOR_SECTOR_SIZE + 200, data, 2);
    spi_nor_read(&flash, 2 * SPI_NOR_SECTOR_SIZE + 200, back, 2);
    printf("a program over zeros leaves them: %02x %02x\n", back[0], back[1]);
    show("erase it again", spi_nor_erase_sector(&flash, 2 * SPI_NOR_SECTOR_SIZE));
    spi_nor_read(&flash, 2 * SPI_NOR_SECTOR_SIZE + 200, back, sizeof(back));
    unsigned erased = 0;
    for (unsigned i = 0; i < sizeof(back); i++) {
        erased += back[i] == 0xFF;
    }
    printf("erased: %u of %u\n", erased, (unsigned)sizeof(back));
    show("unaligned sector erase", spi_nor_erase_sector(&flash, 100));
    /* The first byte is the flash's last and only the second is outside, so a check of the start
       address alone would miss it. */
    show("read past the end", spi_nor_read(&flash, flash.size - 1, back, 2));
    show("transfer into flash", spi_transfer(0, NULL, (void *)in_flash, 1));
    /* No release follows, so the refusal must leave the bus free for the read below. */
    show("acquire in mode 4", spi_acquire(0, 22, (spi_mode_t)4, SPI_CLK_8M, 0));

    /* 256 bytes at 125 kHz take 16 ms, in which only a sleeping caller lets
     * the lower-priority counter run. */
    flash.clk = SPI_CLK_125K;
    /* The counter also ran while main slept in earlier transfers; clearing it here leaves those
       counts out. */
    counted = 0;
    spi_nor_read(&flash, 0, back, 256);
    printf("a lower-priority thread ran during a 256-byte read: %s\n",
           counted > 1000 ? "yes" : "no");
}

int main(void)
{
    thread_create(counter_stack, sizeof(counter_stack), THREAD_PRIORITY_MAIN + 1,
                  THREAD_CREATE_WOUT_YIELD, counter_thread, NULL, "counter");
    i2c_checks();
    spi_checks();
    puts("done");
    /* The counter thread never ends, so the run is ended by switching the chip off. */
    lpm_arch_set(LPM_OFF);
    return 0;
}
