/*
 * Reverse execution's subject: a board with every kind of input. A worker
 * thread toggles LED1 and stores its next deadline each period, a periodic
 * timer's callback toggles LED2, button 1's interrupt counts presses and
 * wakes the worker early, and a shell reads the console. Every store to
 * blink.deadline, blink.presses and blink.shows depends on when an input
 * arrived, so a replay that loses an input shows other values.
 */
#include <stdint.h>
#include <stdio.h>

#include "board.h"
#include "periph/gpio.h"
#include "shell.h"
#include "thread.h"
#include "timer.h"

#define WORKER_PERIOD_US (20000u)
#define TICK_PERIOD_US   (7000u)

struct blink {
    uint32_t deadline; /* the worker's next wake-up, in microseconds */
    uint32_t presses;  /* button 1's falling edges */
    uint32_t ticks;    /* the periodic timer's callbacks */
    uint32_t shows;    /* the shell's show commands */
};

struct blink blink;

static kernel_pid_t worker_pid;
static char worker_stack[THREAD_STACKSIZE_DEFAULT];

static void *worker(void *arg)
{
    (void)arg;
    for (;;) {
        /* A press moves the deadline: the next one counts from the wake-up. */
        blink.deadline = (uint32_t)timer_now_us() + WORKER_PERIOD_US + blink.presses;
        timer_sleep_until(blink.deadline);
        LED0_TOGGLE;
    }
    return NULL;
}

static void tick(void *arg)
{
    (void)arg;
    blink.ticks = blink.ticks + 1;
    LED1_TOGGLE;
}

static void pressed(void *arg)
{
    (void)arg;
    blink.presses = blink.presses + 1;
    timer_wake(worker_pid);
}

static int show(int argc, char **argv)
{
    (void)argc;
    (void)argv;
    blink.shows = blink.shows + 1;
    printf("deadline %lu presses %lu ticks %lu\n", (unsigned long)blink.deadline,
           (unsigned long)blink.presses, (unsigned long)blink.ticks);
    return 0;
}

static const shell_command_t commands[] = {
    {"show", "print the deadline, presses and ticks", show},
    SHELL_COMMANDS_END,
};

int main(void)
{
    static tarn_timer_t ticker;
    gpio_init_int(BUTTON1_PIN, BUTTON_MODE, BUTTON_PRESS_FLANK, pressed, NULL);
    worker_pid = thread_create(worker_stack, sizeof worker_stack, THREAD_PRIORITY_MAIN - 1, 0,
                               worker, NULL, "worker");
    timer_init(&ticker, tick, NULL);
    timer_set_periodic(&ticker, TICK_PERIOD_US);
    shell_run(commands);
    return 0;
}
