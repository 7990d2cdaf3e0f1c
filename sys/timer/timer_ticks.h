/*
 * Inside the timer module: the tick arithmetic, and setting a one-shot timer
 * at a deadline already in ticks, for the sleeps and timed waits.
 */
#ifndef TIMER_TICKS_H
#define TIMER_TICKS_H

#include <stdint.h>

#include "timer.h"

/* 10^6 us = 32768 ticks, so 15625 us = 512 ticks exactly: a block. */
constexpr uint32_t timer_ticks_per_block = 512;
constexpr uint32_t timer_us_per_block = 15625;

/* `us` as whole blocks and the microseconds left over (below 15625). */
void timer_split_us(uint64_t us, uint64_t &blocks, uint32_t &rest);

/* As timer_set_at(), for a valid timer; any context. */
void timer_set_at_tick(tarn_timer_t *timer, uint64_t deadline);

#endif /* TIMER_TICKS_H */
