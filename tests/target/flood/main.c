/*
 * The console flooded: bytes arrive at line rate for 10 s while main prints
 * numbered lines without pause for 10.5 s and reads nothing. Then main
 * reads what the receive side kept (the first 64 bytes, in order) and
 * prints it. check_flood.py checks every line and the kept bytes.
 */
#include <stdio.h>

#include "uart_stdio.h"

#define LINES 11000 /* 11 bytes each: 10.5 s at 115200 baud */

int main(void)
{
    for (unsigned i = 0; i < LINES; i++) {
        printf("line %05u\n", i);
    }
    char kept[100];
    int got = uart_stdio_read(kept, sizeof(kept));
    printf("kept %d: %.*s\n", got, got, kept);
    return 0;
}
