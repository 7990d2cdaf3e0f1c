/*
 * A shell on the console with two commands of the application's own next
 * to the built-in ones: `echo` prints its words, `led` switches the DK's
 * LEDs. Type `help` for the list, `ps` for the threads, `uptime` for the
 * time since start (the timer module).
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "board.h"
#include "periph/gpio.h"
#include "shell.h"

static const gpio_t leds[] = {LED0_PIN, LED1_PIN, LED2_PIN, LED3_PIN};

static int echo(int argc, char **argv)
{
    for (int i = 1; i < argc; i++) {
        printf("%s%s", argv[i], i + 1 < argc ? " " : "");
    }
    putchar('\n');
    return 0;
}

static int led(int argc, char **argv)
{
    int n = argc == 3 ? atoi(argv[1]) : 0;
    if (n < 1 || n > 4 || (strcmp(argv[2], "on") != 0 && strcmp(argv[2], "off") != 0)) {
        puts("usage: led 1-4 on|off");
        return 1;
    }
    /* An LED is lit by a low level. */
    gpio_write(leds[n - 1], strcmp(argv[2], "off") == 0);
    return 0;
}

static const shell_command_t commands[] = {
    {"echo", "print the words given", echo},
    {"led", "switch an LED: led 1-4 on|off", led},
    SHELL_COMMANDS_END,
};

int main(void)
{
    for (unsigned i = 0; i < sizeof(leds) / sizeof(leds[0]); i++) {
        gpio_init(leds[i], GPIO_OUT_HIGH); /* dark: an LED is lit by a low level */
    }
    puts("TARN shell: type help for the commands");
    shell_run(commands);
    puts("shell: bye");
    return 0;
}
