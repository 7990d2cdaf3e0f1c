/*
 * Inside the timer module: the pending timers in deadline order, equal
 * deadlines in the order they were listed. A height-balanced (AVL) tree
 * through the timers' own links, so that listing and taking a timer off
 * take O(log n) steps, and finding the earliest one O(1): the time spent
 * with interrupts masked grows with the logarithm of the number pending
 * (at most 1.44 log2 n levels). Every function is called with interrupts
 * masked.
 */
#ifndef TIMER_QUEUE_H
#define TIMER_QUEUE_H

#include "timer.h"

/* Lists `timer`, which is not listed, behind every timer of its deadline. */
void timer_queue_insert(tarn_timer_t *timer);

/* Takes a listed timer off. */
void timer_queue_remove(tarn_timer_t *timer);

/*
 * Whether `timer` is listed, in a few steps, trusting none of its fields:
 * memory that holds garbage or a copy of a listed timer is not listed.
 */
bool timer_queue_contains(const tarn_timer_t *timer);

/* The listed timer with the earliest deadline, or null. */
tarn_timer_t *timer_queue_first();

/* The listed timer after `timer` in deadline order, or null. */
tarn_timer_t *timer_queue_next(const tarn_timer_t *timer);

#endif /* TIMER_QUEUE_H */
