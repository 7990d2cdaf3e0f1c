/*
 * The ADC driver's conversion time, timed with the cycle counter around
 * each call: one input, a scan of four, and a calibration. Each is taken
 * twice; the second (nothing left to warm up) is printed.
 */
#include <stdint.h>
#include <stdio.h>

#include "cycle_counter.h"
#include "periph/adc.h"

static uint32_t time_scan(const adc_input_t *inputs, unsigned count)
{
    int32_t mv[ADC_SCAN_MAX];
    uint32_t cycles = 0;
    for (int i = 0; i < 2; i++) {
        const uint32_t start = cycle_counter_now();
        adc_scan_mv(inputs, count, mv);
        cycles = cycle_counter_now() - start;
    }
    return cycles;
}

int main(void)
{
    static const adc_input_t inputs[] = {ADC_AIN0, ADC_AIN1, ADC_AIN2, ADC_VDD};
    cycle_counter_start();
    const uint32_t single = time_scan(inputs, 1);
    const uint32_t scan = time_scan(inputs, 4);
    uint32_t calibrate = 0;
    for (int i = 0; i < 2; i++) {
        const uint32_t start = cycle_counter_now();
        adc_calibrate();
        calibrate = cycle_counter_now() - start;
    }
    printf("bench-adc: single %lu cycles, scan of 4 %lu cycles, calibration %lu cycles\n",
           (unsigned long)single, (unsigned long)scan, (unsigned long)calibrate);
    return 0;
}
