/*
 * The PWM driver: its refusals, the frequency it picks, then LED1 (active
 * low) at a quarter, full and no duty, then stopped; each held for 100 ms,
 * long enough for --leds to report its share of lit time (tests.cmake).
 */
#include <errno.h>
#include <stdio.h>

#include "board.h"
#include "periph/pwm.h"
#include "timer.h"

static void hold(const char *what)
{
    puts(what);
    timer_sleep_until(timer_now_us() + 100000u);
}

int main(void)
{
    pwm_config_t config = {
        .pins = {LED0_PIN, PWM_PIN_UNUSED, PWM_PIN_UNUSED, PWM_PIN_UNUSED},
        .active_low = 1,
        .steps = 1000,
        .frequency_hz = 1000,
    };
    printf("no unit: %d\n", pwm_init(PWM_NUMOF, &config) == -ENODEV);
    printf("not set up: %d\n", pwm_set(1, 0, 0) == -ENODEV);
    config.steps = 0;
    printf("no steps: %d\n", pwm_init(0, &config) == -EINVAL);
    config.steps = 1000;
    config.frequency_hz = 16001;
    printf("too fast: %d\n", pwm_init(0, &config) == -EINVAL);
    config.frequency_hz = 124;
    printf("too slow: %d\n", pwm_init(0, &config) == -EINVAL);
    config.frequency_hz = 1500;
    printf("1500 Hz asked: %d Hz\n", pwm_init(0, &config));
    config.frequency_hz = 1000;
    printf("1000 Hz asked: %d Hz\n", pwm_init(0, &config));
    printf("no channel: %d\n", pwm_set(0, PWM_CHANNELS, 0) == -EINVAL);
    printf("duty above steps: %d\n", pwm_set(0, 0, 1001) == -EINVAL);

    hold("duty 0 at start");
    pwm_set(0, 0, 250);
    hold("duty 250");
    pwm_set(0, 0, 1000);
    hold("duty 1000");
    pwm_set(0, 0, 0);
    hold("duty 0");
    pwm_set(0, 0, 500);
    timer_sleep_until(timer_now_us() + 50000u);
    pwm_stop(0);
    printf("stopped, set: %d\n", pwm_set(0, 0, 1) == -ENODEV);
    timer_sleep_until(timer_now_us() + 100000u);
    puts("pwm: done");
    return 0;
}
