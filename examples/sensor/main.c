/*
 * A temperature and humidity sensor (an SHT3x at 0x44) on the nRF52 DK's
 * Arduino I2C pins (SCL P0.27, SDA P0.26), read from the shell: `temp`
 * measures once and prints the result. On the emulated board the sensor
 * reads --temperature and --humidity (make run SIM_ARGS="--temperature 23.5").
 */
#include <stdio.h>
#include <stdlib.h>

#include "periph/i2c.h"
#include "sht3x.h"
#include "shell.h"

#define SENSOR_BUS 0
#define SENSOR_SCL 27
#define SENSOR_SDA 26

static sht3x_t sensor;

/* "-1.05" from -105: hundredths with their sign. */
static void print_hundredths(int32_t value)
{
    printf("%s%ld.%02ld", value < 0 ? "-" : "", labs((long)value) / 100, labs((long)value) % 100);
}

static int temp(int argc, char **argv)
{
    (void)argc;
    (void)argv;
    sht3x_reading_t reading;
    const int result = sht3x_measure(&sensor, &reading);
    if (result != 0) {
        printf("temp: the sensor failed (%d)\n", result);
        return 1;
    }
    printf("temperature ");
    print_hundredths(reading.temperature);
    printf(" C, humidity ");
    print_hundredths(reading.humidity);
    printf(" %%RH\n");
    return 0;
}

static const shell_command_t commands[] = {
    {"temp", "measure the temperature and the humidity", temp},
    SHELL_COMMANDS_END,
};

int main(void)
{
    const i2c_config_t config = {
        .scl_pin = SENSOR_SCL, .sda_pin = SENSOR_SDA, .speed = I2C_SPEED_100K, .timeout_us = 0};
    i2c_init(SENSOR_BUS, &config);
    const int result = sht3x_init(&sensor, SENSOR_BUS, SHT3X_ADDR_DEFAULT);
    if (result != 0) {
        printf("sensor: no SHT3x at 0x%02x (%d)\n", SHT3X_ADDR_DEFAULT, result);
    }
    puts("sensor: type temp to measure");
    shell_run(commands);
    return 0;
}
