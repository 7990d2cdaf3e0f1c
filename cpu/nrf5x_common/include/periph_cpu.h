/*
 * Peripheral definitions shared by the nRF5x chips: how a GPIO pin is named.
 */
#ifndef PERIPH_CPU_H
#define PERIPH_CPU_H

#include "cpu.h"

/* The chip has a single port: a pin is named by its number alone. */
#define GPIO_PIN(port, pin)     (pin)
#define GPIO_PIN_NUMOF          (32U)

#endif /* PERIPH_CPU_H */
