/*
 * The nRF52 DK's LEDs (P0.17 to P0.20, lit by a low level) and buttons
 * (P0.13 to P0.16, pressed pulls low), and its start-up.
 */
#ifndef BOARD_H
#define BOARD_H

#include "cpu.h"
#include "periph_cpu.h"

#define LED0_PIN GPIO_PIN(0, 17)
#define LED1_PIN GPIO_PIN(0, 18)
#define LED2_PIN GPIO_PIN(0, 19)
#define LED3_PIN GPIO_PIN(0, 20)

#define LED0_MASK (1 << 17)
#define LED1_MASK (1 << 18)
#define LED2_MASK (1 << 19)
#define LED3_MASK (1 << 20)

#define BUTTON1_PIN GPIO_PIN(0, 13)
#define BUTTON2_PIN GPIO_PIN(0, 14)
#define BUTTON3_PIN GPIO_PIN(0, 15)
#define BUTTON4_PIN GPIO_PIN(0, 16)

#include "dk_board.h"

#endif /* BOARD_H */
