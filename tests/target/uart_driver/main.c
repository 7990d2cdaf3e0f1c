/*
 * The UART driver's set-up on the running console: a device that does not
 * exist, every accepted rate, and rejected rates that must leave the
 * UART's rate, enable, tasks and interrupt as they were.
 */
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "cycle_counter.h"
#include "periph/uart.h"
#include "probe_registers.h"
#include "uart_stdio.h"

#define UART0_LINE (1UL << 2) /* NVIC line of UART0 */
#define RXDRDY     (1UL << 2) /* interrupt enable of the receive event */
/* 200 ms: the input's stray byte arrives in the middle of it. */
#define STOPPED_WAIT_CYCLES (64000000UL / 5)
/* A valid rate other than the console's, so that a write shows. */
#define BAUDRATE_SENTINEL 0x00275000UL /* 9600 baud */

typedef struct {
    uint32_t config, pseltxd, pselrxd, pselrts, pselcts, baudrate, enable, intenset, iser, dir;
} uart_registers_t;

static uart_registers_t uart_registers(void)
{
    uart_registers_t regs = {
        UART0_CONFIG,   UART0_PSELTXD, UART0_PSELRXD,  UART0_PSELRTS, UART0_PSELCTS,
        UART0_BAUDRATE, UART0_ENABLE,  UART0_INTENSET, NVIC_ISER0,    P0_DIR,
    };
    return regs;
}

static void console_init(void)
{
    (void)uart_init(UART_DEV(0), 115200, uart_stdio_rx_cb, NULL);
}

static void read_a_line(const char *after)
{
    char line[64];
    if (fgets(line, sizeof(line), stdin) != NULL) {
        printf("input after %s: %s", after, line);
    }
}

static unsigned foreign_bytes;

static void foreign_rx_cb(void *arg, uint8_t data)
{
    (void)arg;
    (void)data;
    foreign_bytes++;
}

/* Device 1 does not exist: nothing may change, the callback included. */
static void no_such_device(void)
{
    uart_registers_t before = uart_registers();
    int result = uart_init(UART_DEV(1), 115200, foreign_rx_cb, NULL);
    uart_registers_t after = uart_registers();
    printf("uart_init(1): %d, registers unchanged: %s\n", result,
           memcmp(&before, &after, sizeof(before)) == 0 ? "yes" : "no");
    read_a_line("uart_init(1)");
    printf("bytes seen by the callback given with device 1: %u\n", foreign_bytes);
}

static const uint32_t rates[] = {
    1200,  2400,  4800,   9600,   14400,  19200,  28800,  38400,
    57600, 76800, 115200, 230400, 250000, 460800, 921600,
};

/* Each rate is set and read back with nothing in flight, then the console's
 * own rate is back before anything is printed. */
static void accepted_rates(void)
{
    for (unsigned i = 0; i < sizeof(rates) / sizeof(rates[0]); i++) {
        int result = uart_init(UART_DEV(0), rates[i], uart_stdio_rx_cb, NULL);
        uint32_t baudrate = UART0_BAUDRATE;
        console_init();
        printf("uart_init(0, %lu): %d, BAUDRATE 0x%08lx\n", (unsigned long)rates[i], result,
               (unsigned long)baudrate);
    }
}

/* A disabled UART stays disabled, but pins and line settings are written. */
static void rejected_rate_while_disabled(void)
{
    UART0_ENABLE = 0;
    UART0_INTENCLR = RXDRDY;
    NVIC_ICER0 = UART0_LINE;
    UART0_BAUDRATE = BAUDRATE_SENTINEL;
    UART0_CONFIG = 0xE;
    UART0_PSELTXD = 0xFFFFFFFFUL;
    UART0_PSELRXD = 0xFFFFFFFFUL;

    int result = uart_init(UART_DEV(0), 0, uart_stdio_rx_cb, NULL);
    uart_registers_t after = uart_registers();
    console_init();

    printf("uart_init(0, 0) while disabled: %d, ENABLE %lu, INTENSET 0x%lx, NVIC line %s, "
           "BAUDRATE %s\n",
           result, (unsigned long)after.enable, (unsigned long)after.intenset,
           (after.iser & UART0_LINE) ? "on" : "off",
           after.baudrate == BAUDRATE_SENTINEL ? "unchanged" : "written");
    printf("  CONFIG 0x%lx, PSELTXD %lu, PSELRXD %lu, PSELRTS 0x%08lx, PSELCTS 0x%08lx\n",
           (unsigned long)after.config, (unsigned long)after.pseltxd, (unsigned long)after.pselrxd,
           (unsigned long)after.pselrts, (unsigned long)after.pselcts);
}

/*
 * An enabled UART with transmitter and receiver stopped: a start task would
 * show as a byte that gets sent, or as one that gets received (the input
 * sends one while this case waits).
 */
static void rejected_rate_while_stopped(void)
{
    UART0_TASKS_STOPTX = 1;
    UART0_TASKS_STOPRX = 1;
    UART0_INTENCLR = RXDRDY;
    NVIC_ICER0 = UART0_LINE;
    UART0_BAUDRATE = BAUDRATE_SENTINEL;
    UART0_EVENTS_RXDRDY = 0;

    int result = uart_init(UART_DEV(0), 1000000, uart_stdio_rx_cb, NULL);
    uart_registers_t after = uart_registers();
    UART0_EVENTS_TXDRDY = 0;
    UART0_TXD = '!';
    cycle_counter_wait(STOPPED_WAIT_CYCLES);
    int sent = UART0_EVENTS_TXDRDY != 0;
    int received = UART0_EVENTS_RXDRDY != 0;
    console_init();

    printf("uart_init(0, 1000000) while stopped: %d, ENABLE %lu, INTENSET 0x%lx, NVIC line %s, "
           "BAUDRATE %s\n",
           result, (unsigned long)after.enable, (unsigned long)after.intenset,
           (after.iser & UART0_LINE) ? "on" : "off",
           after.baudrate == BAUDRATE_SENTINEL ? "unchanged" : "written");
    printf("  transmitter %s, receiver %s\n", sent ? "started" : "stopped",
           received ? "started" : "stopped");
}

int main(void)
{
    cycle_counter_start();
    no_such_device();
    accepted_rates();
    rejected_rate_while_disabled();
    rejected_rate_while_stopped();
    read_a_line("the rejected rates");
    return 0;
}
