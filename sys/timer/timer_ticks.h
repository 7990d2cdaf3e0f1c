/*
 * Inside the timer module: setting a one-shot timer at a deadline already
 * in ticks, for the sleeps and timed waits built on timers.
 */
#ifndef TIMER_TICKS_H
#define TIMER_TICKS_H

#include <stdint.h>

#include "timer.h"

/* As timer_set_at(), for a valid timer; any context. */
void timer_set_at_tick(tarn_timer_t *timer, uint64_t deadline);

#endif /* TIMER_TICKS_H */
