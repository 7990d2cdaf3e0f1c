// Escalation to HardFault (HFSR.FORCED): a configurable fault that is
// disabled, one that cannot preempt the handler it occurs in, and SVC with
// PRIMASK set or from a handler of the same priority.
#include "fault_triggers.h"

FAULT_HANDLER(HardFault_Handler)

// Never reached: every UsageFault here escalates.
void UsageFault_Handler(void) { printf("usage fault taken\n"); }

static void (*irq_trigger)(void);

void IRQ0_Handler(void) {
    irq_trigger();
    event("irq0 resumed", get_ipsr());
}

void SVC_Handler(void) { event("svc", get_ipsr()); }

static void trigger_in_irq0(void) {
    compiler_barrier();
    NVIC_ISPR(0) = 1u;
    sync_barrier();
}

int main(void) {
    run_trigger("usage fault disabled", trigger_undefined);
    run_trigger("bus fault disabled", trigger_bus_load);

    irq_disable();
    run_trigger("svc with primask", trigger_svc);
    irq_enable();
    run_trigger("svc unmasked", trigger_svc);

    SCB_SHCSR = SHCSR_USGFAULTENA;
    SCB_SHPR8(6) = 0x80;
    NVIC_IPR8(0) = 0x40;
    NVIC_ISER(0) = 1u;
    irq_trigger = trigger_undefined;
    trigger_address = (uint32_t)trigger_undefined & ~1u;
    trigger_in_irq0();
    events_print("usage fault below irq priority");

    SCB_SHPR8(EXC_SVCALL) = 0x40;
    irq_trigger = trigger_svc;
    trigger_address = (uint32_t)trigger_svc & ~1u;
    trigger_in_irq0();
    events_print("svc at irq priority");
    return 0;
}
