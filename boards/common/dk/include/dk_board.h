/*
 * What Nordic's development kits share: four LEDs on P0 lit by a low level,
 * four buttons that pull their pin low while pressed, and board_init. A
 * board's board.h defines LED0_MASK ... LED3_MASK, then includes this.
 */
#ifndef DK_BOARD_H
#define DK_BOARD_H

#include "cpu.h"

#ifdef __cplusplus
extern "C" {
#endif

#define LED0_ON     (NRF_P0->OUTCLR = LED0_MASK)
#define LED0_OFF    (NRF_P0->OUTSET = LED0_MASK)
#define LED0_TOGGLE (NRF_P0->OUT = NRF_P0->OUT ^ LED0_MASK)
#define LED1_ON     (NRF_P0->OUTCLR = LED1_MASK)
#define LED1_OFF    (NRF_P0->OUTSET = LED1_MASK)
#define LED1_TOGGLE (NRF_P0->OUT = NRF_P0->OUT ^ LED1_MASK)
#define LED2_ON     (NRF_P0->OUTCLR = LED2_MASK)
#define LED2_OFF    (NRF_P0->OUTSET = LED2_MASK)
#define LED2_TOGGLE (NRF_P0->OUT = NRF_P0->OUT ^ LED2_MASK)
#define LED3_ON     (NRF_P0->OUTCLR = LED3_MASK)
#define LED3_OFF    (NRF_P0->OUTSET = LED3_MASK)
#define LED3_TOGGLE (NRF_P0->OUT = NRF_P0->OUT ^ LED3_MASK)

/* A button pulls its pin low while pressed and needs the pull-up: configure
 * it with BUTTON_MODE (periph/gpio.h) and watch BUTTON_PRESS_FLANK. */
#define BUTTON_MODE        GPIO_IN_PU
#define BUTTON_PRESS_FLANK GPIO_FALLING

/*
 * Switches the LEDs off, then initialises the chip (cpu_init). Called once by
 * the reset handler, before the C library and the kernel start.
 */
void board_init(void);

#ifdef __cplusplus
}
#endif

#endif /* DK_BOARD_H */
