/*
 * Dimmer: each press of BUTTON1 steps LED1's brightness up by a quarter,
 * from dark to full, then back to dark; PWM0 drives the LED at 1 kHz. A
 * press within 50 ms of the last one is the button bouncing and counts for
 * nothing. Between presses every thread waits and the chip sleeps.
 */
#include <stdint.h>
#include <stdio.h>

#include "board.h"
#include "mutex.h"
#include "periph/gpio.h"
#include "periph/pwm.h"
#include "timer.h"

#define STEPS       (1000u)
#define LEVELS      (5u) /* 0, 25, 50, 75 and 100 % */
#define DEBOUNCE_US (50000u)

static mutex_t pressed = MUTEX_INIT; /* locked once before the first wait */

static void on_press(void *arg)
{
    (void)arg;
    static uint64_t last_us;
    static int seen;
    const uint64_t now_us = timer_now_us();
    if (seen && now_us - last_us < DEBOUNCE_US) {
        return;
    }
    seen = 1;
    last_us = now_us;
    mutex_unlock(&pressed);
}

int main(void)
{
    const pwm_config_t config = {
        .pins = {LED0_PIN, PWM_PIN_UNUSED, PWM_PIN_UNUSED, PWM_PIN_UNUSED},
        .active_low = 1, /* the DK's LEDs are lit by a low level */
        .steps = STEPS,
        .frequency_hz = 1000,
    };
    if (pwm_init(0, &config) < 0 ||
        gpio_init_int(BUTTON1_PIN, BUTTON_MODE, BUTTON_PRESS_FLANK, on_press, NULL) != 0) {
        puts("dimmer: no PWM or button");
        return 1;
    }
    mutex_lock(&pressed);
    puts("dimmer: press BUTTON1 to brighten LED1");
    unsigned level = 0;
    for (;;) {
        mutex_lock(&pressed);
        level = (level + 1) % LEVELS;
        pwm_set(0, 0, (uint16_t)(level * STEPS / (LEVELS - 1)));
        printf("brightness %u%%\n", level * 100 / (LEVELS - 1));
    }
    return 0;
}
