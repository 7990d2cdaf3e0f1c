/*
 * PWM: each unit plays sequence 0, one value per channel (Individual
 * load), from a RAM array of its own. A new duty is written to the array
 * and SEQSTART[0] loads it with the next period; once loaded, the values
 * hold until the next start. Bit 15 of a value picks the level a period
 * starts at: set, the pulse is high first and falls at the duty (an
 * active-high channel); clear, low first (an active-low one). The register
 * map is research/storage-buses-facts.md's (3.5); the 16 MHz base clock and
 * the polarity bit are the datasheet's PWM chapter, which the
 * notes do not cover.
 */
#include <cerrno>
#include <cstdint>

#include "cpu.h"
#include "periph/gpio.h"
#include "periph/pwm.h"

namespace {

constexpr uint32_t kBaseHz = 16000000U;
constexpr unsigned kPrescalerMax = 7;
constexpr uint16_t kStartsHigh = 1U << 15;
constexpr uint32_t kPselDisconnected = 1UL << 31;
constexpr uint32_t kDecoderIndividual = 2;

struct Unit {
    uint16_t values[PWM_CHANNELS]; /* EasyDMA reads these: RAM, as it must be */
    uint16_t steps;
    uint8_t active_low;
    uint8_t ready;
};

Unit units[PWM_NUMOF];

NRF_PWM_Type *const regs[PWM_NUMOF] = {NRF_PWM0, NRF_PWM1, NRF_PWM2};

uint16_t value_of(const Unit &unit, unsigned channel, uint16_t duty)
{
    return (unit.active_low >> channel) & 1U ? duty : static_cast<uint16_t>(duty | kStartsHigh);
}

/* The prescaler whose frequency is nearest `hz` by ratio, and that frequency. */
unsigned nearest_prescaler(uint32_t hz, uint16_t steps, uint32_t &achieved)
{
    unsigned best = 0;
    uint64_t best_high = 1, best_low = 0; /* the ratio high / low, > 1 */
    for (unsigned p = 0; p <= kPrescalerMax; p++) {
        const uint64_t f = (kBaseHz >> p) / steps;
        const uint64_t high = f > hz ? f : hz, low = f > hz ? hz : f;
        if (best_low == 0 || high * best_low < best_high * low) {
            best = p;
            best_high = high;
            best_low = low;
        }
    }
    achieved = (kBaseHz >> best) / steps;
    return best;
}

} // namespace

extern "C" {

int pwm_init(unsigned dev, const pwm_config_t *config)
{
    if (dev >= PWM_NUMOF) {
        return -ENODEV;
    }
    const uint16_t steps = config->steps;
    if (steps == 0 || steps > PWM_STEPS_MAX || config->frequency_hz == 0 ||
        config->frequency_hz > kBaseHz / steps ||
        config->frequency_hz < (kBaseHz >> kPrescalerMax) / steps) {
        return -EINVAL;
    }
    for (unsigned ch = 0; ch < PWM_CHANNELS; ch++) {
        if (config->pins[ch] != PWM_PIN_UNUSED && config->pins[ch] >= GPIO_PIN_NUMOF) {
            return -EINVAL;
        }
    }
    NRF_PWM_Type *pwm = regs[dev];
    Unit &unit = units[dev];
    pwm_stop(dev);
    uint32_t achieved = 0;
    const unsigned prescaler = nearest_prescaler(config->frequency_hz, steps, achieved);
    unit.steps = steps;
    unit.active_low = config->active_low;
    for (unsigned ch = 0; ch < PWM_CHANNELS; ch++) {
        const gpio_t pin = config->pins[ch];
        unit.values[ch] = value_of(unit, ch, 0);
        if (pin == PWM_PIN_UNUSED) {
            pwm->PSEL_OUT[ch] = kPselDisconnected;
            continue;
        }
        /* At rest (stopped) the port drives the pin inactive. */
        gpio_init(pin, (unit.active_low >> ch) & 1U ? GPIO_OUT_HIGH : GPIO_OUT);
        pwm->PSEL_OUT[ch] = pin;
    }
    pwm->MODE = 0; /* up: COUNTERTOP ticks a period */
    pwm->COUNTERTOP = steps;
    pwm->PRESCALER = prescaler;
    pwm->DECODER = kDecoderIndividual;
    pwm->LOOP = 0;
    pwm->SHORTS = 0;
    pwm->SEQ[0].PTR = reinterpret_cast<uint32_t>(unit.values);
    pwm->SEQ[0].CNT = PWM_CHANNELS;
    pwm->SEQ[0].REFRESH = 0;
    pwm->SEQ[0].ENDDELAY = 0;
    pwm->ENABLE = 1;
    unit.ready = 1;
    pwm->TASKS_SEQSTART[0] = 1;
    return static_cast<int>(achieved);
}

int pwm_set(unsigned dev, unsigned channel, uint16_t duty)
{
    if (dev >= PWM_NUMOF || !units[dev].ready) {
        return -ENODEV;
    }
    Unit &unit = units[dev];
    if (channel >= PWM_CHANNELS || duty > unit.steps) {
        return -EINVAL;
    }
    unit.values[channel] = value_of(unit, channel, duty);
    regs[dev]->TASKS_SEQSTART[0] = 1;
    return 0;
}

void pwm_stop(unsigned dev)
{
    if (dev >= PWM_NUMOF || !units[dev].ready) {
        return;
    }
    NRF_PWM_Type *pwm = regs[dev];
    pwm->EVENTS_STOPPED = 0;
    pwm->TASKS_STOP = 1;
    while (pwm->EVENTS_STOPPED == 0) {
    }
    pwm->ENABLE = 0;
    units[dev].ready = 0;
}

} /* extern "C" */
