/*
 * The greeting application: names the board and the MCU it runs on, both
 * taken from the build's generated header.
 */
#include <stdio.h>

int main(void)
{
    puts("Hello World!");
    printf("You are running TARN on a(n) %s board.\n", TARN_BOARD);
    printf("This board features a(n) %s MCU.\n", TARN_MCU);
    return 0;
}
