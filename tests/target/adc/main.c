/*
 * The ADC driver on the board's voltages (tests.cmake gives them): its
 * refusals, single conversions of AIN0, AIN1 and VDD, a scan of four
 * inputs in their order, calibration, and AIN0 read again after each line
 * of the input script, which steps its voltage (to VDD at the last).
 */
#include <errno.h>
#include <stdio.h>

#include "periph/adc.h"

static void show(const char *what, adc_input_t input)
{
    int32_t mv = -1;
    const int rc = adc_read_mv(input, &mv);
    printf("%s: %d, %ld mV\n", what, rc, (long)mv);
}

int main(void)
{
    int32_t mv[ADC_SCAN_MAX + 1];
    const adc_input_t none[] = {(adc_input_t)0};
    const adc_input_t beyond[] = {(adc_input_t)(ADC_VDD + 1)};
    const adc_input_t many[ADC_SCAN_MAX + 1] = {ADC_AIN0};
    printf("no inputs: %d\n", adc_scan_mv(many, 0, mv) == -EINVAL);
    printf("too many: %d\n", adc_scan_mv(many, ADC_SCAN_MAX + 1, mv) == -EINVAL);
    printf("input 0: %d\n", adc_scan_mv(none, 1, mv) == -EINVAL);
    printf("past VDD: %d\n", adc_scan_mv(beyond, 1, mv) == -EINVAL);

    show("AIN0", ADC_AIN0);
    show("AIN1", ADC_AIN1);
    show("VDD", ADC_VDD);
    const adc_input_t scan[] = {ADC_VDD, ADC_AIN1, ADC_AIN7, ADC_AIN0};
    const int rc = adc_scan_mv(scan, 4, mv);
    printf("scan: %d, %ld %ld %ld %ld mV\n", rc, (long)mv[0], (long)mv[1], (long)mv[2],
           (long)mv[3]);
    printf("calibrate: %d\n", adc_calibrate());
    show("AIN0 after calibration", ADC_AIN0);

    char line[16];
    while (fgets(line, sizeof(line), stdin) != NULL) {
        show("AIN0 after a line", ADC_AIN0);
    }
    return 0;
}
