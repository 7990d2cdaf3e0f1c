/*
 * The PPI helper's channel accounting, then a pin toggled by hardware
 * alone: TIMER0 at 16 MHz compares every PERIOD_STEPS steps (clearing
 * itself), and a channel carries each COMPARE[0] to the GPIOTE task that
 * toggles LED1 (P0.17). LED2 (P0.18) goes low from the CPU in the
 * instruction before the one that starts the timer, so that the waveform
 * holds both ends; the CPU then sleeps with every interrupt off while the
 * timer, the channel and GPIOTE go on (check_vcd.py reads the timing).
 */
#include <errno.h>
#include <stdint.h>
#include <stdio.h>

#include "cpu.h"
#include "periph/ppi.h"

#define TOGGLE_PIN   17
#define MARKER_PIN   18
#define PERIOD_STEPS 1600 /* 100 us at 16 MHz */

static volatile uint32_t dummy_task;

static void channel_accounting(void)
{
    printf("connect(NULL, task): %d (EINVAL %d)\n", ppi_connect(NULL, &dummy_task), -EINVAL);
    printf("connect(event, NULL): %d\n", ppi_connect(&dummy_task, NULL));
    int last = -1;
    for (unsigned i = 0; i < PPI_CH_NUM; i++) {
        last = ppi_connect(&NRF_TIMER1->EVENTS_COMPARE[0], &dummy_task);
    }
    printf("twenty channels, the last: %d\n", last);
    printf("connect a 21st: %d (ENOSPC %d)\n",
           ppi_connect(&NRF_TIMER1->EVENTS_COMPARE[0], &dummy_task), -ENOSPC);
    printf("CHEN: 0x%08lx\n", (unsigned long)NRF_PPI->CHEN);
    printf("disconnect(5): %d, CHEN 0x%08lx, CH[5].EEP 0x%lx\n", ppi_disconnect(5),
           (unsigned long)NRF_PPI->CHEN, (unsigned long)NRF_PPI->CH[5].EEP);
    printf("connect again: %d\n", ppi_connect(&NRF_TIMER1->EVENTS_COMPARE[0], &dummy_task));
    printf("disconnect(20), (-1), fork(20): %d %d %d\n", ppi_disconnect(20), ppi_disconnect(-1),
           ppi_fork(20, &dummy_task));
    printf("fork(3): %d, FORK[3].TEP 0x%lx\n", ppi_fork(3, &dummy_task),
           (unsigned long)NRF_PPI->FORK[3].TEP);
    printf("fork(3, NULL): %d, FORK[3].TEP 0x%lx\n", ppi_fork(3, NULL),
           (unsigned long)NRF_PPI->FORK[3].TEP);
    for (int channel = 0; channel < (int)PPI_CH_NUM; channel++) {
        ppi_disconnect(channel);
    }
    printf("all disconnected, CHEN: 0x%08lx\n", (unsigned long)NRF_PPI->CHEN);
}

int main(void)
{
    channel_accounting();
    NRF_P0->OUTSET = 1UL << MARKER_PIN;
    NRF_P0->DIRSET = 1UL << MARKER_PIN;
    NRF_GPIOTE->CONFIG[0] = 3UL | (TOGGLE_PIN << GPIOTE_CONFIG_PSEL_Pos) |
                            (GPIOTE_CONFIG_POLARITY_Toggle << GPIOTE_CONFIG_POLARITY_Pos);
    NRF_TIMER0->PRESCALER = 0;
    NRF_TIMER0->BITMODE = 3;
    NRF_TIMER0->CC[0] = PERIOD_STEPS;
    NRF_TIMER0->SHORTS = 1; /* COMPARE0_CLEAR */
    const int channel = ppi_connect(&NRF_TIMER0->EVENTS_COMPARE[0], &NRF_GPIOTE->TASKS_OUT[0]);
    printf("channel %d: TIMER0 COMPARE[0] toggles P0.%d; the CPU sleeps\n", channel, TOGGLE_PIN);
    fflush(stdout); /* returns once the last byte is out */
    __disable_irq();
    /* Two stores back to back: the marker falls, then the timer starts. */
    __asm volatile("str %0, [%1]\n\tstr %2, [%3]"
                   :
                   : "r"(1UL << MARKER_PIN), "r"(&NRF_P0->OUTCLR), "r"(1UL),
                     "r"(&NRF_TIMER0->TASKS_START)
                   : "memory");
    for (;;) {
        __WFI();
    }
}
