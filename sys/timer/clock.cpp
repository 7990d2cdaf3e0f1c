/*
 * The clock in ticks and microseconds. 10^6 / 32768 = 15625 / 512, so the
 * conversions split off whole multiples of 512 ticks (15625 us): exact, and
 * no intermediate result overflows before the final one would.
 */
#include "timer.h"

#include "timer_arch.h"
#include "timer_ticks.h"

static_assert(uint64_t{TIMER_HZ} * timer_us_per_block == 1000000 * uint64_t{timer_ticks_per_block});

extern "C" uint64_t timer_us_from_ticks(uint64_t ticks)
{
    return (ticks / timer_ticks_per_block) * timer_us_per_block +
           static_cast<uint32_t>(ticks % timer_ticks_per_block) * timer_us_per_block /
               timer_ticks_per_block;
}

void timer_split_us(uint64_t us, uint64_t &blocks, uint32_t &rest)
{
    /* Up to about 71 minutes the processor divides by itself; a 64-bit
     * division is a library call. */
    if (us <= UINT32_MAX) {
        blocks = static_cast<uint32_t>(us) / timer_us_per_block;
        rest = static_cast<uint32_t>(us) % timer_us_per_block;
    }
    else {
        blocks = us / timer_us_per_block;
        rest = static_cast<uint32_t>(us % timer_us_per_block);
    }
}

extern "C" uint64_t timer_ticks_from_us(uint64_t us)
{
    uint64_t blocks;
    uint32_t rest;
    timer_split_us(us, blocks, rest);
    /* rest * 512 < 2^23: 32 bits suffice. */
    return blocks * timer_ticks_per_block +
           (rest * timer_ticks_per_block + timer_us_per_block - 1) / timer_us_per_block;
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
