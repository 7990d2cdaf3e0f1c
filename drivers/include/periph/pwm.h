/*
 * Pulse width modulation (module periph_pwm): PWM_NUMOF units of
 * PWM_CHANNELS channels each, one period and duty resolution per unit and
 * a duty per channel. A channel's pin drives its pulse while the unit runs
 * and rests at the inactive level otherwise.
 */
#ifndef PERIPH_PWM_H
#define PERIPH_PWM_H

#include <stdint.h>

#include "periph/gpio.h"

#ifdef __cplusplus
extern "C" {
#endif

#define PWM_NUMOF    (3U)
#define PWM_CHANNELS (4U)
/* A channel without a pin. */
#define PWM_PIN_UNUSED ((gpio_t)0xFFU)
/* The most duty steps a unit counts. */
#define PWM_STEPS_MAX (32767U)

typedef struct {
    gpio_t pins[PWM_CHANNELS]; /* PWM_PIN_UNUSED for a channel left alone */
    uint8_t active_low;        /* bit n: channel n's pulse is a low level (an LED to VDD) */
    uint16_t steps;            /* a duty goes from 0 (never active) to steps (always) */
    uint32_t frequency_hz;     /* periods per second */
} pwm_config_t;

/*
 * Sets up unit `dev` and starts it with every channel at duty 0. The
 * period is a power-of-two division of 16 MHz into `steps` ticks: the one
 * nearest `frequency_hz`, which is returned. -ENODEV for no such unit,
 * -EINVAL for steps of 0 or above PWM_STEPS_MAX, a pin beyond GPIO_PIN_NUMOF, or a
 * frequency outside 16 MHz / 128 / steps to 16 MHz / steps. A unit set up
 * again takes the new configuration.
 */
int pwm_init(unsigned dev, const pwm_config_t *config);

/*
 * Channel `channel`'s duty, from the next period on. Returns 0, -ENODEV
 * for a unit not set up, -EINVAL for no such channel or a duty above the
 * unit's steps.
 */
int pwm_set(unsigned dev, unsigned channel, uint16_t duty);

/* Stops the unit at the end of its period, waiting for it: every pin rests inactive.
 * pwm_init starts it again. */
void pwm_stop(unsigned dev);

#ifdef __cplusplus
}
#endif

#endif /* PERIPH_PWM_H */
