/*
 * Peripheral definitions shared by the nRF5x chips: how a GPIO pin is named.
 */
#ifndef PERIPH_CPU_H
#define PERIPH_CPU_H

#include "cpu.h"

#ifdef CPU_MODEL_NRF52840XXAA
/* Two ports: pin n of P1 is 32 + n. The GPIO driver knows P0 alone and
 * refuses the rest rather than driving the P0 pin of the same number. */
#define GPIO_PIN(port, pin) (((port) << 5) | (pin))
#else
/* The chip has a single port: a pin is named by its number alone. */
#define GPIO_PIN(port, pin) (pin)
#endif
#define GPIO_PIN_NUMOF (32U)

#endif /* PERIPH_CPU_H */
