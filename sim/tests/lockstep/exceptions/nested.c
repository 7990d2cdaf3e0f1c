// Preemption and tail-chaining: a higher-priority line pended from a handler
// preempts it at once, an equal or lower one waits for its return and
// tail-chains; with PRIGROUP, subpriority alone does not preempt.
#include "events.h"

static unsigned depth;

static void enter(void) {
    depth++;
    event("enter", (get_ipsr() - 16) | depth << 8);
}

static void leave(void) {
    event("leave", get_ipsr() - 16);
    depth--;
}

static void pend(unsigned irq) {
    compiler_barrier();
    NVIC_ISPR(0) = 1u << irq;
    sync_barrier();
}

void IRQ0_Handler(void) {
    enter();
    pend(1);  // higher: nests here
    pend(2);  // equal: after this handler
    pend(3);  // lower: after IRQ2
    leave();
}

void IRQ1_Handler(void) {
    enter();
    leave();
}

void IRQ2_Handler(void) {
    enter();
    leave();
}

void IRQ3_Handler(void) {
    enter();
    leave();
}

// Same group priority as IRQ5 under PRIGROUP 5, better subpriority.
void IRQ4_Handler(void) {
    enter();
    leave();
}

void IRQ5_Handler(void) {
    enter();
    pend(4);
    event("irq4 pending", (NVIC_ISPR(0) >> 4) & 1);
    leave();
}

int main(void) {
    NVIC_IPR8(0) = 0x80;
    NVIC_IPR8(1) = 0x40;
    NVIC_IPR8(2) = 0x80;
    NVIC_IPR8(3) = 0xc0;
    NVIC_ISER(0) = 0x3f;
    pend(0);
    events_print("nesting");

    // PRIGROUP 5: priority bits [7:6] are the group, [5:0] the subpriority.
    SCB_AIRCR = AIRCR_VECTKEY | (5u << AIRCR_PRIGROUP_SHIFT);
    NVIC_IPR8(4) = 0x40;
    NVIC_IPR8(5) = 0x60;
    pend(5);
    events_print("subpriority");
    printf("prigroup %u\n", (unsigned)((SCB_AIRCR >> AIRCR_PRIGROUP_SHIFT) & 7));
    SCB_AIRCR = AIRCR_VECTKEY;
    return 0;
}
