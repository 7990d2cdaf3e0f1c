// External interrupts pended through ISPR and STIR: enabled and disabled
// lines, clearing with ICPR, the order of several pending lines (priority,
// then lowest number), BASEPRI masking, IABR/ICSR seen from a handler, and
// WFI returning at once for a pending interrupt that PRIMASK holds back.
#include "events.h"

static void irq_common(void) {
    uint32_t irq = get_ipsr() - 16;
    event("irq", irq);
    event("active", NVIC_IABR(0));
    event("vectactive", ICSR_VECTACTIVE(SCB_ICSR));
}

void IRQ0_Handler(void) { irq_common(); }
void IRQ1_Handler(void) { irq_common(); }
void IRQ2_Handler(void) { irq_common(); }
void IRQ3_Handler(void) { irq_common(); }
void IRQ4_Handler(void) { irq_common(); }
void IRQ5_Handler(void) { irq_common(); }

int main(void) {
    for (unsigned irq = 0; irq < 6; irq++) NVIC_IPR8(irq) = 0x80;

    NVIC_ISPR(0) = 1u << 2;
    sync_barrier();
    printf("disabled: ispr %02x\n", (unsigned)NVIC_ISPR(0));
    events_print("nothing taken");
    NVIC_ISER(0) = 1u << 2;
    sync_barrier();
    events_print("taken once enabled");

    NVIC_ISER(0) = 0x3f;
    printf("iser %02x\n", (unsigned)NVIC_ISER(0));
    NVIC_STIR = 5;
    sync_barrier();
    events_print("stir");

    NVIC_ICER(0) = 1u << 4;
    NVIC_ISPR(0) = 1u << 4;
    NVIC_ICPR(0) = 1u << 4;
    NVIC_ISER(0) = 1u << 4;
    sync_barrier();
    printf("cleared: ispr %02x\n", (unsigned)NVIC_ISPR(0));
    events_print("nothing taken");

    NVIC_IPR8(0) = 0xc0;
    NVIC_IPR8(1) = 0x40;
    NVIC_IPR8(2) = 0x40;
    NVIC_IPR8(3) = 0x80;
    irq_disable();
    NVIC_ISPR(0) = 0x0f;
    sync_barrier();
    printf("masked: ispr %02x vectpending %u\n", (unsigned)NVIC_ISPR(0), (unsigned)ICSR_VECTPENDING(SCB_ICSR));
    irq_enable();
    events_print("by priority then number");

    set_basepri(0x80);
    NVIC_ISPR(0) = (1u << 3) | (1u << 1);
    sync_barrier();
    events_print("basepri 0x80 lets 0x40 through");
    printf("still pending: %02x\n", (unsigned)NVIC_ISPR(0));
    set_basepri(0);
    events_print("basepri 0");

    irq_disable();
    NVIC_ISPR(0) = 1u << 5;
    sync_barrier();
    __asm__ volatile("wfi.w");
    event("after wfi", NVIC_ISPR(0));
    irq_enable();
    events_print("wfi wakes, the handler runs after cpsie");

    NVIC_ICER(0) = 0x3f;
    printf("icer %02x\n", (unsigned)NVIC_ICER(0));
    return 0;
}
