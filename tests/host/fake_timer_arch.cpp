/* The stand-in port of the timer service. */
#include "fake_timer_arch.h"

#include "arch_stub.h"
#include "timer.h"
#include "timer_arch.h"

namespace fake_timer {

// Keeps the clock and the single deadline in plain variables that the timer_arch functions read
// and write, while run_until() advances time and delivers due alarms through
// arch_stub::interrupt().
uint64_t now;
std::optional<uint64_t> alarm;
unsigned int alarm_passes;

void run_until(uint64_t tick)
{
    while (alarm && *alarm <= tick) {
        // An overdue deadline must not turn time back: with now at 10 and an alarm at 5, now stays
        // 10.
        now = std::max(now, *alarm);
        // Cleared before the handler runs, so that a deadline the handler sets survives and the
        // loop tests it too.
        alarm.reset();
        ++alarm_passes;
        arch_stub::interrupt(timer_arch_alarm_fired);
    }
    now = std::max(now, tick);
}

void reset()
{
    /* The service's last pass goes far beyond any tick a test uses first:
     * its tick between passes knows nothing of this clock going back. */
    static tarn_timer_t far;
    constexpr uint64_t far_tick = uint64_t{1} << 60;
    (void)timer_init(
        &far, [](void *) {}, nullptr);
    now = far_tick;
    (void)timer_set_at(&far, timer_us_from_ticks(far_tick));
    arch_stub::interrupt(timer_arch_alarm_fired);
    now = 0;
    alarm.reset();
    alarm_passes = 0;
}

}

extern "C" void timer_arch_init(void)
{
}

extern "C" uint64_t timer_arch_now(void)
{
    return fake_timer::now;
}

extern "C" void timer_arch_set_alarm(uint64_t deadline)
{
    fake_timer::alarm = deadline;
}

extern "C" void timer_arch_clear_alarm(void)
{
    fake_timer::alarm.reset();
}
