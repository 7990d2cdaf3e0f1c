/*
 * The generic GPIO interface: a pin as input (with or without a pull) or
 * output, its level, and an interrupt on its edges with a callback run in
 * interrupt context. Provided by the optional module periph_gpio.
 */
#ifndef PERIPH_GPIO_H
#define PERIPH_GPIO_H

#include <limits.h>
#include <stdint.h>

#include "periph_cpu.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A pin, as GPIO_PIN(port, pin) names it; below GPIO_PIN_NUMOF. */
typedef unsigned int gpio_t;

#define GPIO_UNDEF (UINT_MAX)

/* How a pin is configured. */
typedef uint8_t gpio_mode_t;
enum {
    GPIO_IN = 0,       /* input, no pull */
    GPIO_IN_PD = 1,    /* input with pull-down */
    GPIO_IN_PU = 2,    /* input with pull-up */
    GPIO_OUT = 3,      /* push-pull output starting low; its level reads back */
    GPIO_OUT_HIGH = 4, /* the same, starting high (an active-low LED dark) */
};

/* The edges that raise a pin's interrupt. */
typedef uint8_t gpio_flank_t;
enum {
    GPIO_RISING = 0,
    GPIO_FALLING = 1,
    GPIO_BOTH = 2,
};

/* Called in interrupt context on each selected edge; must not block. */
typedef void (*gpio_cb_t)(void *arg);

/*
 * Configures `pin`; an output starts at its mode's level, driven from the
 * moment it becomes an output, with no instant at the other level. A pin that had an interrupt loses
 * it (and frees its channel). Returns 0, -ENODEV for a pin that does not
 * exist, -EINVAL for an unknown mode.
 */
int gpio_init(gpio_t pin, gpio_mode_t mode);

/*
 * Configures `pin` as an input in `mode` (not an output) and calls cb(arg)
 * in interrupt context on each `flank`; the interrupt starts enabled. A pin
 * keeps its channel when configured again, so a callback may re-configure
 * its own pin. Returns 0, -ENODEV for a pin that does not exist, -EINVAL
 * for a bad mode, flank or a null callback, -ENOSPC when every channel is
 * taken by another pin.
 */
int gpio_init_int(gpio_t pin, gpio_mode_t mode, gpio_flank_t flank, gpio_cb_t cb, void *arg);

/* Stop and restart calling the callback of a pin set up by gpio_init_int;
 * edges while disabled are dropped. No effect on any other pin. */
void gpio_irq_disable(gpio_t pin);
void gpio_irq_enable(gpio_t pin);

/* The pin's level: 1 high, 0 low, -ENODEV for a pin that does not exist. */
int gpio_read(gpio_t pin);

/* Drive an output high, low, to the other level, or to `value` (non-zero is
 * high). No effect on a pin that does not exist. */
void gpio_set(gpio_t pin);
void gpio_clear(gpio_t pin);
void gpio_toggle(gpio_t pin);
void gpio_write(gpio_t pin, int value);

#ifdef __cplusplus
}
#endif

#endif /* PERIPH_GPIO_H */
