/*
 * The nRF52840 DK's LEDs (P0.13 to P0.16, lit by a low level) and buttons
 * (P0.11, P0.12, P0.24 and P0.25, pressed pulls low), and its start-up.
 *
 * No document in this tree gives the DK's routing: these pins are the DK's
 * user guide's as recalled, unconfirmed here (check them against it).
 */
#ifndef BOARD_H
#define BOARD_H

#include "cpu.h"
#include "periph_cpu.h"

#define LED0_PIN GPIO_PIN(0, 13)
#define LED1_PIN GPIO_PIN(0, 14)
#define LED2_PIN GPIO_PIN(0, 15)
#define LED3_PIN GPIO_PIN(0, 16)

#define LED0_MASK (1 << 13)
#define LED1_MASK (1 << 14)
#define LED2_MASK (1 << 15)
#define LED3_MASK (1 << 16)

#define BUTTON1_PIN GPIO_PIN(0, 11)
#define BUTTON2_PIN GPIO_PIN(0, 12)
#define BUTTON3_PIN GPIO_PIN(0, 24)
#define BUTTON4_PIN GPIO_PIN(0, 25)

#include "dk_board.h"

#endif /* BOARD_H */
