/*
 * Timers while the RTC's compare event is raised anywhere (an alarm that
 * comes early, or while the list changes): three one-shot timers and a
 * sleep must each end once and never before their deadline, and a periodic
 * timer must run on its grid. The timer keeps the board busy: the run ends
 * at "done".
 */
#include <stdio.h>

#include "timer.h"

static tarn_timer_t shots[3];
static tarn_timer_t periodic;
static uint64_t due[3];
static volatile unsigned fired[3], early;
static volatile unsigned periodic_runs;

static void shot(void* arg) {
    unsigned i = (unsigned)(uintptr_t)arg;
    fired[i] = fired[i] + 1;
    if (timer_now_us() < due[i]) {
        early = early + 1;
    }
}

static void tick(void* arg) {
    (void)arg;
    periodic_runs = periodic_runs + 1;
}

int main(void) {
    timer_init(&periodic, tick, NULL);
    timer_set_periodic(&periodic, 250);
    const uint64_t start = timer_now_us();
    for (unsigned i = 0; i < 3; i++) {
        timer_init(&shots[i], shot, (void*)(uintptr_t)i);
        due[i] = start + 400 * (i + 1);
        timer_set_at(&shots[i], due[i]);
    }
    timer_sleep(2000);
    const uint64_t slept = timer_now_us() - start;
    timer_remove(&periodic);
    const unsigned once = (fired[0] == 1) + (fired[1] == 1) + (fired[2] == 1);
    printf("alarm: %u of 3 fired once, %u early, periodic %s, slept %s\ndone\n", once, early,
           periodic_runs >= 7 && periodic_runs <= 9 ? "on its grid" : "off its grid",
           slept >= 2000 ? "at least 2 ms" : "too short");
    return 0;
}
