/*
 * Battery: a shell that reads the battery on AIN0 and the supply VDD in
 * millivolts (one scan of both) and the die temperature, and calibrates
 * the converter's offset. On the emulated board the voltages come from
 * --analog (AIN0=VOLTS, VDD=VOLTS, or TIME:VOLTS points) and an input
 * script's @analog steps, the temperature from --temperature.
 */
#include <stdint.h>
#include <stdio.h>

#include "periph/adc.h"
#include "periph/die_temp.h"
#include "shell.h"

static int battery(int argc, char **argv)
{
    (void)argc;
    (void)argv;
    static const adc_input_t inputs[] = {ADC_AIN0, ADC_VDD};
    int32_t mv[2];
    if (adc_scan_mv(inputs, 2, mv) != 0) {
        puts("battery: conversion failed");
        return 1;
    }
    printf("AIN0 %ld mV, VDD %ld mV\n", (long)mv[0], (long)mv[1]);
    return 0;
}

static int temp(int argc, char **argv)
{
    (void)argc;
    (void)argv;
    const int32_t centi = die_temp_read();
    const int32_t magnitude = centi < 0 ? -centi : centi;
    printf("die %s%ld.%02ld degC\n", centi < 0 ? "-" : "", (long)(magnitude / 100),
           (long)(magnitude % 100));
    return 0;
}

static int calibrate(int argc, char **argv)
{
    (void)argc;
    (void)argv;
    adc_calibrate();
    puts("ADC offset calibrated");
    return 0;
}

static const shell_command_t commands[] = {
    {"battery", "AIN0 and VDD in millivolts", battery},
    {"temp", "the die temperature", temp},
    {"calibrate", "calibrate the ADC's offset", calibrate},
    SHELL_COMMANDS_END,
};

int main(void)
{
    adc_calibrate();
    shell_run(commands);
    return 0;
}
