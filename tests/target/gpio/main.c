/*
 * The GPIO driver on the DK's buttons and LEDs: the errors, outputs read
 * back, each edge mode, a disabled interrupt, a callback that re-configures
 * its own pin, a button waking a thread blocked on a mutex, and one that
 * interrupts a thread's sleep. The input script presses and releases the
 * buttons; a console byte ends each phase.
 */
#include <errno.h>
#include <stdio.h>

#include "board.h"
#include "mutex.h"
#include "periph/gpio.h"
#include "sched.h"
#include "sequence.h"
#include "thread.h"
#include "timer.h"

static mutex_t pressed = MUTEX_INIT; /* locked once before the wait */

static void record_level(void *arg)
{
    seq_add(gpio_read((gpio_t)(unsigned)arg) ? "1" : "0");
}

/* Falling, then rising, then falling again: the callback moves its own pin
 * to the other edge each time. */
static void flip_flank(void *arg)
{
    static int next_rising = 1;
    gpio_t pin = (gpio_t)(unsigned)arg;
    seq_add(next_rising ? "fall" : "rise");
    int res =
        gpio_init_int(pin, BUTTON_MODE, next_rising ? GPIO_RISING : GPIO_FALLING, flip_flank, arg);
    if (res != 0) {
        seq_add("reinit-failed");
    }
    next_rising = !next_rising;
}

static void wake(void *arg)
{
    (void)arg;
    seq_add("irq");
    mutex_unlock(&pressed);
}

static void during_sleep(void *arg)
{
    const volatile thread_t *main_thread = arg;
    seq_add(main_thread->status == STATUS_SLEEPING ? "irq(main sleeping)" : "irq(main awake)");
}

static void ignore(void *arg)
{
    (void)arg;
}

static void end_of_phase(const char *label)
{
    (void)getchar();
    seq_print(label);
}

static void errors(void)
{
    printf("init pin 32: %d\n", gpio_init(32, GPIO_IN));
    printf("init GPIO_UNDEF: %d\n", gpio_init(GPIO_UNDEF, GPIO_OUT));
    printf("init bad mode: %d\n", gpio_init(5, GPIO_OUT_HIGH + 1));
    printf("int pin 32: %d\n", gpio_init_int(32, GPIO_IN, GPIO_RISING, ignore, NULL));
    printf("int output: %d\n", gpio_init_int(5, GPIO_OUT, GPIO_RISING, ignore, NULL));
    printf("int output high: %d\n", gpio_init_int(5, GPIO_OUT_HIGH, GPIO_RISING, ignore, NULL));
    printf("int bad flank: %d\n", gpio_init_int(5, GPIO_IN, 3, ignore, NULL));
    printf("int no callback: %d\n", gpio_init_int(5, GPIO_IN, GPIO_RISING, NULL, NULL));
    printf("read pin 40: %d\n", gpio_read(40));
    gpio_set(40); /* no pin: nothing happens */

    int res = 0;
    for (gpio_t pin = 0; pin < 8; pin++) {
        res |= gpio_init_int(pin, GPIO_IN_PD, GPIO_RISING, ignore, NULL);
    }
    printf("eight channels: %d\n", res);
    printf("ninth: %d\n", gpio_init_int(8, GPIO_IN_PD, GPIO_RISING, ignore, NULL));
    printf("again on a pin with a channel: %d\n",
           gpio_init_int(3, GPIO_IN, GPIO_BOTH, ignore, NULL));
    gpio_init(3, GPIO_IN); /* frees its channel */
    printf("ninth after a release: %d\n", gpio_init_int(8, GPIO_IN_PD, GPIO_RISING, ignore, NULL));
    for (gpio_t pin = 0; pin <= 8; pin++) {
        gpio_init(pin, GPIO_IN);
    }
}

static void outputs(void)
{
    gpio_init(LED0_PIN, GPIO_OUT);
    seq_add(gpio_read(LED0_PIN) ? "1" : "0"); /* starts low: lit */
    gpio_set(LED0_PIN);
    seq_add(gpio_read(LED0_PIN) ? "1" : "0");
    gpio_toggle(LED0_PIN);
    seq_add(gpio_read(LED0_PIN) ? "1" : "0");
    gpio_toggle(LED0_PIN);
    seq_add(gpio_read(LED0_PIN) ? "1" : "0");
    gpio_write(LED0_PIN, 0);
    seq_add(gpio_read(LED0_PIN) ? "1" : "0");
    gpio_write(LED0_PIN, 7);
    seq_add(gpio_read(LED0_PIN) ? "1" : "0");
    seq_print("LED1 levels");
    /* Dark since board_init; never lit on the way (the test's stderr). */
    gpio_init(LED1_PIN, GPIO_OUT_HIGH);
    printf("LED2 as GPIO_OUT_HIGH: level %d, output %d\n", gpio_read(LED1_PIN),
           (int)((NRF_P0->PIN_CNF[LED1_PIN] & GPIO_PIN_CNF_DIR_Output) != 0));
    gpio_init(BUTTON1_PIN, BUTTON_MODE);
    printf("button 1 released: %d\n", gpio_read(BUTTON1_PIN));
}

int main(void)
{
    static const struct {
        gpio_flank_t flank;
        const char *name;
    } modes[] = {{GPIO_RISING, "rising"}, {GPIO_FALLING, "falling"}, {GPIO_BOTH, "both"}};

    errors();
    outputs();
    puts("ready");
    for (unsigned i = 0; i < sizeof(modes) / sizeof(modes[0]); i++) {
        gpio_init_int(BUTTON1_PIN, BUTTON_MODE, modes[i].flank, record_level, (void *)BUTTON1_PIN);
        end_of_phase(modes[i].name);
    }
    gpio_irq_disable(BUTTON1_PIN);
    end_of_phase("disabled");
    gpio_irq_enable(BUTTON1_PIN);
    end_of_phase("enabled again");

    gpio_init_int(BUTTON2_PIN, BUTTON_MODE, GPIO_FALLING, flip_flank, (void *)BUTTON2_PIN);
    end_of_phase("own pin");

    mutex_lock(&pressed);
    gpio_init_int(BUTTON4_PIN, BUTTON_MODE, BUTTON_PRESS_FLANK, wake, NULL);
    seq_add("lock");
    mutex_lock(&pressed);
    seq_add("woken");
    seq_print("blocked thread");

    gpio_init_int(BUTTON3_PIN, BUTTON_MODE, BUTTON_PRESS_FLANK, during_sleep,
                  (void *)sched_active_thread);
    seq_add("sleep");
    timer_sleep(100 * 1000);
    seq_add("awake");
    seq_print("sleeping thread");
    /* With the timer running the board never idles: this line ends the run. */
    puts("gpio: done");
    return 0;
}
