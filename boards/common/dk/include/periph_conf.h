/*
 * Clock and peripheral configuration of the DKs: the console UART on P0.06
 * (TX) and P0.08 (RX), wired to the on-board probe's serial port. That the
 * nRF52840 DK routes it so is unconfirmed here, as its board.h says.
 */
#ifndef PERIPH_CONF_H
#define PERIPH_CONF_H

#include "cpu.h"

#define CLOCK_CORECLOCK (64000000U) /* core clock in Hz */
#define CLOCK_CRYSTAL   (32U)       /* high-frequency crystal in MHz */

#define UART_NUMOF  (1U)
#define UART_PIN_RX 8
#define UART_PIN_TX 6
#define UART_IRQN   UARTE0_UART0_IRQn

#endif /* PERIPH_CONF_H */
