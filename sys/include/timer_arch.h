/*
 * What the timer service needs from a port: a 64-bit tick count at TIMER_HZ
 * that never wraps, and one alarm. The port's alarm interrupt calls
 * timer_arch_alarm_fired(), then ends as every handler that may wake a
 * thread does.
 */
#ifndef TIMER_ARCH_H
#define TIMER_ARCH_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Starts the clock at 0 (waiting for its oscillator). Called once, from a
 * thread, before any other function here. */
void timer_arch_init(void);

/* The tick count; any context, interrupts enabled or masked. */
uint64_t timer_arch_now(void);

/*
 * Arranges for timer_arch_alarm_fired() to run at tick `deadline` (not
 * before, and within the tick it falls in); a deadline already reached makes
 * it run as soon as interrupts allow. Replaces the previous alarm; an alarm
 * may also fire spuriously. Called with interrupts masked.
 */
void timer_arch_set_alarm(uint64_t deadline);

/* No alarm is needed any more. Called with interrupts masked. */
void timer_arch_clear_alarm(void);

/* Provided by the service: runs the timers that are due and sets the next
 * alarm. Called by the port in interrupt context. */
void timer_arch_alarm_fired(void);

#ifdef __cplusplus
}
#endif

#endif /* TIMER_ARCH_H */
