/*
 * The analog-to-digital converter (module periph_adc): single and scan
 * conversions of the analog inputs and the supply, in millivolts, and the
 * converter's offset calibration. Each input is measured single-ended
 * against ground from 0 to 3.6 V (gain 1/6 on the 0.6 V internal
 * reference, 12 bits: about 0.9 mV a step), but never above the supply.
 * Thread context only: calls wait for their conversion, and take turns.
 */
#ifndef PERIPH_ADC_H
#define PERIPH_ADC_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* What a conversion measures: an analog pin or the chip's supply. */
typedef enum {
    ADC_AIN0 = 1,
    ADC_AIN1,
    ADC_AIN2,
    ADC_AIN3,
    ADC_AIN4,
    ADC_AIN5,
    ADC_AIN6,
    ADC_AIN7,
    ADC_VDD,
} adc_input_t;

/* The most inputs one scan converts. */
#define ADC_SCAN_MAX (8U)

/* One conversion of `input`: its voltage in millivolts in *mv. Returns 0,
 * or -EINVAL for no such input. */
int adc_read_mv(adc_input_t input, int32_t *mv);

/* One scan: inputs[i]'s voltage in mv[i], all converted one after the
 * other in a single pass. Returns 0, or -EINVAL for a count of 0 or above
 * ADC_SCAN_MAX, or an input that is none. */
int adc_scan_mv(const adc_input_t *inputs, unsigned count, int32_t *mv);

/* Calibrates the converter's offset (after a change of temperature, say),
 * which the conversions after it use. Returns 0. */
int adc_calibrate(void);

#ifdef __cplusplus
}
#endif

#endif /* PERIPH_ADC_H */
