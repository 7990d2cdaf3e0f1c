/*
 * The clock in ticks and microseconds. 10^6 / 32768 = 15625 / 512, so the
 * conversions split off whole multiples of 512 ticks (15625 us): exact, and
 * no intermediate result overflows before the final one would.
 */
#include "timer.h"

#include "timer_arch.h"

namespace {
constexpr uint64_t ticks_per_block = 512;
constexpr uint64_t us_per_block = 15625;
static_assert(TIMER_HZ * us_per_block == 1000000 * ticks_per_block);
}

extern "C" uint64_t timer_us_from_ticks(uint64_t ticks)
{
    return (ticks / ticks_per_block) * us_per_block
           + (ticks % ticks_per_block) * us_per_block / ticks_per_block;
}

extern "C" uint64_t timer_ticks_from_us(uint64_t us)
{
    return (us / us_per_block) * ticks_per_block
           + ((us % us_per_block) * ticks_per_block + us_per_block - 1) / us_per_block;
}

extern "C" uint64_t timer_now(void)
{
    return timer_arch_now();
}

extern "C" uint64_t timer_now_us(void)
{
    return timer_us_from_ticks(timer_arch_now());
}

extern "C" void timer_service_init(void)
{
    timer_arch_init();
}
