/*
 * Console reads against a byte that may arrive at any instruction: main
 * reads until it has two bytes, one sent by the input script, one raised
 * by the sweep, and prints them in order of value. A lost wake-up leaves
 * main asleep and the line unprinted.
 */
#include <stdio.h>

#include "uart_stdio.h"

int main(void) {
    char got[2];
    int have = 0;
    while (have < 2) {
        have += uart_stdio_read(got + have, 2 - have);
    }
    if (got[0] > got[1]) {
        char first = got[1];
        got[1] = got[0];
        got[0] = first;
    }
    printf("read: %c%c\n", got[0], got[1]);
    return 0;
}
