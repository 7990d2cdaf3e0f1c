/*
 * Prints every line received on the console back to it. The main thread
 * sleeps in fgets() until the receive interrupt has buffered a byte.
 */
#include <stdio.h>

int main(void)
{
    char line[64];

    puts("echo: type a line");
    while (fgets(line, sizeof(line), stdin) != NULL) {
        fputs(line, stdout);
    }
    return 0;
}
