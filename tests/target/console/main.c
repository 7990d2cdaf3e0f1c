/*
 * Console input on the target: a reader asleep in a read while the idle
 * thread sleeps, lines answered through fgets and getchar, and 100 bytes
 * arriving while nobody reads, against the 64-byte receive buffer.
 */
#include <reent.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "lpm.h"
#include "periph/uart.h"
#include "uart_stdio.h"

/* Events as they happen: I the idle thread sleeps, R a byte is received,
 * M the main thread's read returns. Recording stops after the first M. */
static char events[16];
static volatile unsigned event_count;
static volatile int recording;
static volatile unsigned bytes_received;

static void record(char event)
{
    if (recording && event_count < sizeof(events) - 1) {
        events[event_count] = event;
        event_count = event_count + 1;
    }
}

lpm_mode_t __real_lpm_arch_set(lpm_mode_t target);

lpm_mode_t __wrap_lpm_arch_set(lpm_mode_t target)
{
    record('I');
    return __real_lpm_arch_set(target);
}

/* The console's own callback, with a look at every byte on the way. */
static void recording_rx_cb(void *arg, uint8_t data)
{
    record('R');
    uart_stdio_rx_cb(arg, data);
    bytes_received = bytes_received + 1;
}

static void sleeping_reader(void)
{
    puts("waiting for one byte");
    recording = 1;
    int c = getchar();
    record('M');
    recording = 0;
    printf("sleep and wake-up: %s, read '%c'\n", events, c);
}

static void answer_with_fgets(void)
{
    char line[64];
    if (fgets(line, sizeof(line), stdin) != NULL) {
        printf("fgets: %s", line);
    }
}

static void answer_with_getchar(void)
{
    char line[64];
    size_t length = 0;
    int c;
    while ((c = getchar()) != EOF && length < sizeof(line) - 1) {
        line[length++] = (char)c;
        if (c == '\n') {
            break;
        }
    }
    line[length] = '\0';
    printf("getchar: %s", line);
}

/* Nobody reads while 100 bytes arrive; then one read takes what was kept. */
static void overflow(void)
{
    char buffer[128];
    unsigned expected = bytes_received + 100;

    puts("not reading while 100 bytes arrive");
    while (bytes_received < expected) {
    }
    int got = (int)_read_r(_REENT, STDIN_FILENO, buffer, sizeof(buffer) - 1);
    buffer[got > 0 ? got : 0] = '\0';
    printf("read: %d bytes %s\n", got, buffer);
}

int main(void)
{
    (void)uart_init(UART_DEV(0), 115200, recording_rx_cb, NULL);

    sleeping_reader();
    answer_with_fgets();
    answer_with_fgets();
    answer_with_getchar();
    overflow();
    answer_with_fgets();
    return 0;
}
