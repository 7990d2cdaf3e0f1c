/*
 * The hard-fault path: prints the greeting's first line, then executes an
 * undefined instruction in the main thread. The report runs on the main
 * stack and ends at a breakpoint.
 */
#include <stdio.h>

int main(void)
{
    puts("bench-hard-fault: faulting");
    __asm__ volatile("udf #0");
    return 0;
}
