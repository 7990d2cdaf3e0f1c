/*
 * The console on UARTE0: output in transfers by DMA (from flash through
 * the driver's RAM copy, and straight from RAM; longer than one transfer's
 * 255 bytes), a thread asleep while they go, and input received into the
 * driver's two buffers in turn, echoed line by line.
 */
#include <stdio.h>
#include <string.h>

#include "cpu.h"
#include "periph/uart.h"
#include "uart_stdio.h"

static char ram_text[300];

int main(void)
{
    printf("ENABLE %lu (8: the UARTE)\n", (unsigned long)NRF_UARTE0->ENABLE);
    puts("from flash: 0123456789abcdefghijklmnopqrstuvwxyz0123456789abcdefghijklmnopqrstuvwxyz"
         "0123456789abcdefghijklmnopqrstuvwxyz0123456789abcdefghijklmnopqrstuvwxyz"
         "0123456789abcdefghijklmnopqrstuvwxyz0123456789abcdefghijklmnopqrstuvwxyz"
         "0123456789abcdefghijklmnopqrstuvwxyz0123456789abcdefghijklmnopqrstuvwxyz");
    for (unsigned i = 0; i < sizeof(ram_text) - 2; i++) {
        ram_text[i] = (char)('A' + i % 26);
    }
    ram_text[sizeof(ram_text) - 2] = '\n';
    fputs("from RAM: ", stdout);
    fflush(stdout);
    uart_write(UART_DEV(0), (const uint8_t *)ram_text, strlen(ram_text));
    printf("uart_init(0, 57600): %d (refused: %d)\n",
           uart_init(UART_DEV(0), 57600, uart_stdio_rx_cb, NULL), UART_NOBAUD);
    char line[64];
    while (fgets(line, sizeof(line), stdin) != NULL) {
        printf("echo: %s", line);
    }
    return 0;
}
