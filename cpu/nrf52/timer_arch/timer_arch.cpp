/*
 * The timer service's clock on the nRF52832: RTC1 at 32.768 kHz from the
 * LF crystal (PRESCALER 0), its 24-bit COUNTER extended to 64 bits by
 * counting overflows, and compare channel 0 as the one alarm.
 */
#include "timer_arch.h"

#include "cpu.h"
#include "irq.h"

namespace {

constexpr uint64_t counter_span = uint64_t{1} << 24;

/* Overflows taken by the interrupt handler: the clock's upper bits. */
volatile uint32_t overflows;

/* The counter's documented rule: a CC two or more ahead of COUNTER always
 * fires; one ahead may be missed. */
constexpr uint64_t min_compare_lead = 2;

}

extern "C" void timer_arch_init(void)
{
    /* LFCLKSRC was set to the crystal by cpu_init. Its start-up takes a
     * quarter of a second, slept through: the event's interrupt, enabled in
     * CLOCK but not in the NVIC, only becomes pending, which wakes WFE
     * (SEVONPEND). */
    NRF_CLOCK->EVENTS_LFCLKSTARTED = 0;
    NRF_CLOCK->INTENSET = CLOCK_INTENSET_LFCLKSTARTED_Msk;
    NRF_CLOCK->TASKS_LFCLKSTART = 1;
    while (NRF_CLOCK->EVENTS_LFCLKSTARTED == 0) {
        __WFE();
    }
    NRF_CLOCK->INTENCLR = CLOCK_INTENCLR_LFCLKSTARTED_Msk;
    NVIC_ClearPendingIRQ(POWER_CLOCK_IRQn);

    NRF_RTC1->TASKS_STOP = 1;
    NRF_RTC1->PRESCALER = 0;
    NRF_RTC1->TASKS_CLEAR = 1;
    NRF_RTC1->EVENTS_OVRFLW = 0;
    NRF_RTC1->INTENSET = RTC_INTENSET_OVRFLW_Msk;
    NVIC_EnableIRQ(RTC1_IRQn);
    NRF_RTC1->TASKS_START = 1;
}

extern "C" uint64_t timer_arch_now(void)
{
    const unsigned int state = irq_disable();
    uint32_t high = overflows;
    uint32_t low = NRF_RTC1->COUNTER;
    /* An overflow the handler has not taken yet: the counter has wrapped,
     * maybe just after it was read, so read it again. */
    if (NRF_RTC1->EVENTS_OVRFLW) {
        high = high + 1;
        low = NRF_RTC1->COUNTER;
    }
    irq_restore(state);
    return (uint64_t{high} << 24) | low;
}

extern "C" void timer_arch_set_alarm(uint64_t deadline)
{
    for (;;) {
        const uint64_t now = timer_arch_now();
        /* Due, or due at the next tick, too close for a compare: the handler
         * runs at once, and again until the deadline's tick has come (at
         * most one tick of 30.5 us). */
        if (deadline < now + min_compare_lead) {
            NVIC_SetPendingIRQ(RTC1_IRQn);
            return;
        }
        /* Beyond the counter's range: each overflow looks again. */
        if (deadline - now >= counter_span) {
            NRF_RTC1->INTENCLR = RTC_INTENCLR_COMPARE0_Msk;
            return;
        }
        NRF_RTC1->CC[0] = static_cast<uint32_t>(deadline) & RTC_COUNTER_COUNTER_Msk;
        NRF_RTC1->INTENSET = RTC_INTENSET_COMPARE0_Msk;
        /* If the counter moved on while CC was written, the compare may be
         * missed: look again. */
        if (deadline >= timer_arch_now() + min_compare_lead) {
            return;
        }
    }
}

extern "C" void timer_arch_clear_alarm(void)
{
    NRF_RTC1->INTENCLR = RTC_INTENCLR_COMPARE0_Msk;
}

extern "C" void isr_rtc1(void)
{
    if (NRF_RTC1->EVENTS_OVRFLW) {
        NRF_RTC1->EVENTS_OVRFLW = 0;
        overflows = overflows + 1;
    }
    NRF_RTC1->EVENTS_COMPARE[0] = 0;
    /* The event clears through the write buffer; reading it back makes sure
     * the line is low before the handler returns. */
    (void)NRF_RTC1->EVENTS_COMPARE[0];
    timer_arch_alarm_fired();
    irq_handler_end();
}
