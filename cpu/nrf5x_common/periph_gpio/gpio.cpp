/*
 * GPIO on port P0, with edge interrupts through GPIOTE: each pin with an
 * interrupt owns one of the eight channels in event mode. Channel records
 * change with interrupts masked, so a callback may re-configure its pin.
 */
#include <errno.h>
#include <stdint.h>

#include "cpu.h"
#include "irq.h"
#include "periph/gpio.h"

namespace {

constexpr unsigned channel_count = 8;

struct channel_t {
    gpio_cb_t cb;
    void *arg;
    uint8_t owner; /* pin + 1; 0 when the channel is free */
};

constinit channel_t channels[channel_count];

constexpr uint32_t polarity_of[] = {
    GPIOTE_CONFIG_POLARITY_LoToHi, /* GPIO_RISING */
    GPIOTE_CONFIG_POLARITY_HiToLo, /* GPIO_FALLING */
    GPIOTE_CONFIG_POLARITY_Toggle, /* GPIO_BOTH */
};

constexpr uint32_t pull_of[] = {
    GPIO_PIN_CNF_PULL_Disabled, /* GPIO_IN */
    GPIO_PIN_CNF_PULL_Pulldown, /* GPIO_IN_PD */
    GPIO_PIN_CNF_PULL_Pullup,   /* GPIO_IN_PU */
    GPIO_PIN_CNF_PULL_Disabled, /* GPIO_OUT */
    GPIO_PIN_CNF_PULL_Disabled, /* GPIO_OUT_HIGH */
};

bool exists(gpio_t pin)
{
    return pin < GPIO_PIN_NUMOF;
}

int channel_of(gpio_t pin)
{
    for (unsigned ch = 0; ch < channel_count; ch++) {
        if (channels[ch].owner == pin + 1) {
            return static_cast<int>(ch);
        }
    }
    return -1;
}

/* Interrupts masked. */
void free_channel(gpio_t pin)
{
    const int ch = channel_of(pin);
    if (ch < 0) {
        return;
    }
    NRF_GPIOTE->INTENCLR = 1UL << ch;
    NRF_GPIOTE->CONFIG[ch] = 0;
    NRF_GPIOTE->EVENTS_IN[ch] = 0;
    channels[ch].owner = 0;
}

/* The input buffer stays connected for outputs too, so gpio_read works.
 * The level is set before the direction, so the pin never shows another. */
void configure(gpio_t pin, gpio_mode_t mode)
{
    uint32_t cnf = pull_of[mode] << GPIO_PIN_CNF_PULL_Pos;
    if (mode == GPIO_OUT) {
        NRF_P0->OUTCLR = 1UL << pin;
        cnf |= GPIO_PIN_CNF_DIR_Output;
    }
    else if (mode == GPIO_OUT_HIGH) {
        NRF_P0->OUTSET = 1UL << pin;
        cnf |= GPIO_PIN_CNF_DIR_Output;
    }
    NRF_P0->PIN_CNF[pin] = cnf;
}

}

extern "C" {

int gpio_init(gpio_t pin, gpio_mode_t mode)
{
    if (!exists(pin)) {
        return -ENODEV;
    }
    if (mode > GPIO_OUT_HIGH) {
        return -EINVAL;
    }
    const unsigned state = irq_disable();
    free_channel(pin);
    configure(pin, mode);
    irq_restore(state);
    return 0;
}

int gpio_init_int(gpio_t pin, gpio_mode_t mode, gpio_flank_t flank, gpio_cb_t cb, void *arg)
{
    if (!exists(pin)) {
        return -ENODEV;
    }
    if (mode >= GPIO_OUT || flank > GPIO_BOTH || cb == nullptr) {
        return -EINVAL;
    }
    const unsigned state = irq_disable();
    int ch = channel_of(pin);
    for (unsigned free = 0; ch < 0 && free < channel_count; free++) {
        if (channels[free].owner == 0) {
            ch = static_cast<int>(free);
        }
    }
    if (ch < 0) {
        irq_restore(state);
        return -ENOSPC;
    }
    NRF_GPIOTE->INTENCLR = 1UL << ch;
    configure(pin, mode);
    channels[ch] = channel_t{cb, arg, static_cast<uint8_t>(pin + 1)};
    NRF_GPIOTE->CONFIG[ch] = GPIOTE_CONFIG_MODE_Event | (pin << GPIOTE_CONFIG_PSEL_Pos) |
                             (polarity_of[flank] << GPIOTE_CONFIG_POLARITY_Pos);
    NRF_GPIOTE->EVENTS_IN[ch] = 0;
    NRF_GPIOTE->INTENSET = 1UL << ch;
    NVIC_EnableIRQ(GPIOTE_IRQn);
    irq_restore(state);
    return 0;
}

void gpio_irq_disable(gpio_t pin)
{
    const int ch = exists(pin) ? channel_of(pin) : -1;
    if (ch >= 0) {
        NRF_GPIOTE->INTENCLR = 1UL << ch;
    }
}

void gpio_irq_enable(gpio_t pin)
{
    const int ch = exists(pin) ? channel_of(pin) : -1;
    if (ch >= 0) {
        NRF_GPIOTE->EVENTS_IN[ch] = 0;
        NRF_GPIOTE->INTENSET = 1UL << ch;
    }
}

int gpio_read(gpio_t pin)
{
    if (!exists(pin)) {
        return -ENODEV;
    }
    return static_cast<int>((NRF_P0->IN >> pin) & 1);
}

void gpio_set(gpio_t pin)
{
    if (exists(pin)) {
        NRF_P0->OUTSET = 1UL << pin;
    }
}

void gpio_clear(gpio_t pin)
{
    if (exists(pin)) {
        NRF_P0->OUTCLR = 1UL << pin;
    }
}

/* Through OUTSET/OUTCLR, so a handler changing another pin meanwhile is
 * not undone. */
void gpio_toggle(gpio_t pin)
{
    if (exists(pin)) {
        gpio_write(pin, !((NRF_P0->OUT >> pin) & 1));
    }
}

void gpio_write(gpio_t pin, int value)
{
    if (value) {
        gpio_set(pin);
    }
    else {
        gpio_clear(pin);
    }
}

/*
 * One callback per channel whose enabled event is set; the event is cleared
 * first, so an edge during the callback raises the interrupt again.
 */
void isr_gpiote(void)
{
    for (unsigned ch = 0; ch < channel_count; ch++) {
        if (NRF_GPIOTE->EVENTS_IN[ch] && (NRF_GPIOTE->INTENSET & (1UL << ch))) {
            NRF_GPIOTE->EVENTS_IN[ch] = 0;
            (void)NRF_GPIOTE->EVENTS_IN[ch]; /* let the clear land before leaving */
            channels[ch].cb(channels[ch].arg);
        }
    }
    irq_handler_end();
}
}
