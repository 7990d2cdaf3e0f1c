/*
 * Button edge to callback: button 1 with a falling-edge interrupt while the
 * core sleeps; the probe presses it at a known cycle and records the first
 * instruction of the callback.
 */
#include <stdio.h>

#include "board.h"
#include "periph/gpio.h"

void bench_button_pressed(void *arg)
{
    (void)arg;
}

int main(void)
{
    gpio_init_int(BUTTON1_PIN, BUTTON_MODE, BUTTON_PRESS_FLANK, bench_button_pressed, NULL);
    puts("bench-button-edge: waiting");
    return 0;
}
