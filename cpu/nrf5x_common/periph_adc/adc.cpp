/*
 * The SAADC, polled: each call enables the converter, gives it one
 * channel per input and a result buffer in RAM, takes one SAMPLE (a scan
 * when there are several channels), waits for END and STOP, and disables
 * it again. Every channel is single-ended at gain 1/6 on the 0.6 V internal
 * reference, 12 bits, 10 us acquisition: full scale is 0.6 V * 6 = 3.6 V.
 * Calibration follows the order anomaly 86 asks for, never between START
 * and END (anomaly 252): research/storage-buses-facts.md, 4. The register
 * map is the same document's (3.4).
 */
#include <cerrno>
#include <cstdint>

#include "cpu.h"
#include "mutex.h"
#include "periph/adc.h"

namespace {

constexpr uint32_t kGain1_6 = 0U << 8, kTacq10us = 2U << 16;
constexpr uint32_t kResolution12 = 2;
constexpr int32_t kFullScaleMv = 3600, kFullScaleCodes = 4096;
constexpr uint32_t kChannels = 8;

mutex_t lock = MUTEX_INIT;
int16_t results[ADC_SCAN_MAX]; /* EasyDMA writes here: RAM, as it must be */

void wait(volatile uint32_t &event)
{
    while (event == 0) {
    }
    event = 0;
}

void stop()
{
    NRF_SAADC->EVENTS_STOPPED = 0;
    NRF_SAADC->TASKS_STOP = 1;
    wait(NRF_SAADC->EVENTS_STOPPED);
}

/* A code to millivolts, to the nearest. */
int32_t millivolts(int16_t code)
{
    const int32_t scaled = int32_t(code) * kFullScaleMv;
    return (scaled >= 0 ? scaled + kFullScaleCodes / 2 : scaled - kFullScaleCodes / 2) /
           kFullScaleCodes;
}

} // namespace

extern "C" {

int adc_scan_mv(const adc_input_t *inputs, unsigned count, int32_t *mv)
{
    if (count == 0 || count > ADC_SCAN_MAX) {
        return -EINVAL;
    }
    for (unsigned i = 0; i < count; i++) {
        if (inputs[i] < ADC_AIN0 || inputs[i] > ADC_VDD) {
            return -EINVAL;
        }
    }
    mutex_lock(&lock);
    NRF_SAADC->ENABLE = 1;
    NRF_SAADC->RESOLUTION = kResolution12;
    NRF_SAADC->OVERSAMPLE = 0;
    NRF_SAADC->SAMPLERATE = 0; /* by the SAMPLE task */
    for (unsigned ch = 0; ch < kChannels; ch++) {
        NRF_SAADC->CH[ch].PSELP = ch < count ? static_cast<uint32_t>(inputs[ch]) : 0;
        NRF_SAADC->CH[ch].PSELN = 0;
        NRF_SAADC->CH[ch].CONFIG = kGain1_6 | kTacq10us;
    }
    NRF_SAADC->RESULT_PTR = reinterpret_cast<uint32_t>(results);
    NRF_SAADC->RESULT_MAXCNT = count;
    NRF_SAADC->EVENTS_STARTED = 0;
    NRF_SAADC->TASKS_START = 1;
    wait(NRF_SAADC->EVENTS_STARTED);
    NRF_SAADC->EVENTS_END = 0;
    NRF_SAADC->TASKS_SAMPLE = 1;
    wait(NRF_SAADC->EVENTS_END);
    stop();
    NRF_SAADC->ENABLE = 0;
    for (unsigned i = 0; i < count; i++) {
        mv[i] = millivolts(results[i]);
    }
    mutex_unlock(&lock);
    return 0;
}

int adc_read_mv(adc_input_t input, int32_t *mv)
{
    return adc_scan_mv(&input, 1, mv);
}

int adc_calibrate(void)
{
    mutex_lock(&lock);
    NRF_SAADC->ENABLE = 1;
    stop();
    NRF_SAADC->EVENTS_CALIBRATEDONE = 0;
    NRF_SAADC->TASKS_CALIBRATEOFFSET = 1;
    wait(NRF_SAADC->EVENTS_CALIBRATEDONE);
    stop();
    NRF_SAADC->ENABLE = 0;
    mutex_unlock(&lock);
    return 0;
}

} /* extern "C" */
