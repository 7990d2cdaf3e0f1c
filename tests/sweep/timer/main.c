/*
 * Sleeping on the timer while the reader wakes on a byte raised anywhere:
 * main sleeps 1 ms twice; both sleeps must end, neither early. The timer
 * keeps the board busy: the run ends at "done".
 */
#include <stdio.h>

#include "sweep_reader.h"
#include "thread.h"
#include "timer.h"

int main(void) {
    sweep_reader_start(THREAD_PRIORITY_MAIN - 2);
    uint64_t start = timer_now_us();
    timer_sleep(1000);
    timer_sleep(1000);
    uint64_t slept = timer_now_us() - start;
    sweep_reader_report();
    printf("slept: %s\ndone\n", slept >= 2000 ? "at least 2 ms" : "too short");
    return 0;
}
