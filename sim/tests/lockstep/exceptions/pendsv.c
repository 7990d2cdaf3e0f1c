// System exceptions pended through ICSR: PendSV from Thread mode and from an
// SVC handler (tail-chained after it), PENDSVCLR and PENDSTSET, and the
// order among pending system exceptions by priority, then by number.
#include "events.h"

void PendSV_Handler(void) { event("pendsv", get_ipsr()); }

void SysTick_Handler(void) { event("systick", get_ipsr()); }

void SVC_Handler(void) {
    SCB_ICSR = ICSR_PENDSVSET;
    sync_barrier();
    // PendSV has the lower priority: it waits until this handler returns.
    event("svc pended", (SCB_ICSR & ICSR_PENDSVSET) != 0);
    event("svc end", get_ipsr());
}

int main(void) {
    SCB_SHPR8(EXC_SVCALL) = 0x00;
    SCB_SHPR8(EXC_PENDSV) = 0xff;
    SCB_SHPR8(EXC_SYSTICK) = 0x80;

    SCB_ICSR = ICSR_PENDSVSET;
    sync_barrier();
    event("thread", get_ipsr());
    events_print("from thread");

    __asm__ volatile("svc 0" ::: "memory");
    event("thread", get_ipsr());
    events_print("from svc");

    irq_disable();
    SCB_ICSR = ICSR_PENDSVSET;
    sync_barrier();
    uint32_t icsr = SCB_ICSR;
    printf("masked: pendsvset %u vectpending %u\n", (unsigned)((icsr & ICSR_PENDSVSET) != 0),
           (unsigned)ICSR_VECTPENDING(icsr));
    SCB_ICSR = ICSR_PENDSVCLR;
    sync_barrier();
    icsr = SCB_ICSR;
    printf("cleared: pendsvset %u vectpending %u\n", (unsigned)((icsr & ICSR_PENDSVSET) != 0),
           (unsigned)ICSR_VECTPENDING(icsr));
    irq_enable();
    events_print("after clear");

    irq_disable();
    SCB_ICSR = ICSR_PENDSVSET | ICSR_PENDSTSET;
    sync_barrier();
    printf("both pending: vectpending %u\n", (unsigned)ICSR_VECTPENDING(SCB_ICSR));
    irq_enable();
    events_print("systick before pendsv");

    SCB_SHPR8(EXC_PENDSV) = 0x80;
    irq_disable();
    SCB_ICSR = ICSR_PENDSVSET | ICSR_PENDSTSET;
    sync_barrier();
    printf("equal priority: vectpending %u\n", (unsigned)ICSR_VECTPENDING(SCB_ICSR));
    irq_enable();
    events_print("lower number first");
    return 0;
}
