/*
 * Host stand-in for the timer service's port: a tick count the test moves
 * and the one alarm, which fires as an interrupt handler when time passes it.
 */
#ifndef FAKE_TIMER_ARCH_H
#define FAKE_TIMER_ARCH_H

#include <cstdint>
#include <optional>

namespace fake_timer {

extern uint64_t now;
extern std::optional<uint64_t> alarm; /* the programmed deadline */
extern unsigned int alarm_passes;     /* timer_arch_alarm_fired calls */

/* Moves time to `tick`, firing the alarm on the way each time it is due. */
void run_until(uint64_t tick);

/* Time back at 0, no alarm; the service left with no pass just behind. */
void reset();

}

#endif /* FAKE_TIMER_ARCH_H */
