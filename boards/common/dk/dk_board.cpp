/*
 * Start-up of a DK: the four LEDs become outputs, dark, then the chip is
 * initialised.
 */
#include "board.h"

extern "C" void board_init(void)
{
    constexpr uint32_t leds = LED0_MASK | LED1_MASK | LED2_MASK | LED3_MASK;

    /* Direction first, then level: the LEDs are lit by a low level. */
    NRF_P0->DIRSET = leds;
    NRF_P0->OUTSET = leds;

    cpu_init();
}
