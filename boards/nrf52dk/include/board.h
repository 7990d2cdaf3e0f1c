/*
 * The nRF52 DK's LEDs (P0.17 to P0.20, lit by a low level) and buttons
 * (P0.13 to P0.16, pressed pulls low), and its start-up.
 */
#ifndef BOARD_H
#define BOARD_H

#include "cpu.h"
#include "periph_cpu.h"

#ifdef __cplusplus
extern "C" {
#endif

#define LED0_PIN            GPIO_PIN(0, 17)
#define LED1_PIN            GPIO_PIN(0, 18)
#define LED2_PIN            GPIO_PIN(0, 19)
#define LED3_PIN            GPIO_PIN(0, 20)

#define LED0_MASK           (1 << 17)
#define LED1_MASK           (1 << 18)
#define LED2_MASK           (1 << 19)
#define LED3_MASK           (1 << 20)

#define LED0_ON             (NRF_P0->OUTCLR = LED0_MASK)
#define LED0_OFF            (NRF_P0->OUTSET = LED0_MASK)
#define LED0_TOGGLE         (NRF_P0->OUT = NRF_P0->OUT ^ LED0_MASK)
#define LED1_ON             (NRF_P0->OUTCLR = LED1_MASK)
#define LED1_OFF            (NRF_P0->OUTSET = LED1_MASK)
#define LED1_TOGGLE         (NRF_P0->OUT = NRF_P0->OUT ^ LED1_MASK)
#define LED2_ON             (NRF_P0->OUTCLR = LED2_MASK)
#define LED2_OFF            (NRF_P0->OUTSET = LED2_MASK)
#define LED2_TOGGLE         (NRF_P0->OUT = NRF_P0->OUT ^ LED2_MASK)
#define LED3_ON             (NRF_P0->OUTCLR = LED3_MASK)
#define LED3_OFF            (NRF_P0->OUTSET = LED3_MASK)
#define LED3_TOGGLE         (NRF_P0->OUT = NRF_P0->OUT ^ LED3_MASK)

#define BUTTON1_PIN         GPIO_PIN(0, 13)
#define BUTTON2_PIN         GPIO_PIN(0, 14)
#define BUTTON3_PIN         GPIO_PIN(0, 15)
#define BUTTON4_PIN         GPIO_PIN(0, 16)

/* A button pulls its pin low while pressed and needs the pull-up: configure
 * it with BUTTON_MODE (periph/gpio.h) and watch BUTTON_PRESS_FLANK. */
#define BUTTON_MODE         GPIO_IN_PU
#define BUTTON_PRESS_FLANK  GPIO_FALLING

/*
 * Switches the LEDs off, then initialises the chip (cpu_init). Called once by
 * the reset handler, before the C library and the kernel start.
 */
void board_init(void);

#ifdef __cplusplus
}
#endif

#endif /* BOARD_H */
