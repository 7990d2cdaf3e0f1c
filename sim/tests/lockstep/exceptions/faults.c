// Configurable faults with their handlers enabled: undefined instructions,
// precise BusFault on a load, instruction fetches from unmapped memory
// (IBUSERR) and from the execute-never region (MemManage IACCVIOL), INVSTATE
// after BX and POP, divide by zero with CCR.DIV_0_TRP, unaligned LDM and
// LDRD, and a coprocessor instruction (NOCP).
#include "fault_triggers.h"

FAULT_HANDLER(MemManage_Handler)
FAULT_HANDLER(BusFault_Handler)
FAULT_HANDLER(UsageFault_Handler)

int main(void) {
    SCB_SHCSR = SHCSR_MEMFAULTENA | SHCSR_BUSFAULTENA | SHCSR_USGFAULTENA;
    run_trigger("undefined", trigger_undefined);
    run_trigger("undefined wide", trigger_undefined_wide);
    run_trigger("bus load", trigger_bus_load);
    run_trigger("fetch unmapped", trigger_fetch_unmapped);
    run_trigger("fetch execute-never", trigger_fetch_never_execute);
    run_trigger("invstate", trigger_invstate);
    run_trigger("invstate pop", trigger_invstate_pop);
    run_trigger("div0 untrapped", trigger_div0_signed);
    SCB_CCR = SCB_CCR | CCR_DIV_0_TRP;
    run_trigger("sdiv0", trigger_div0_signed);
    run_trigger("udiv0", trigger_div0_unsigned);
    SCB_CCR = SCB_CCR & ~CCR_DIV_0_TRP;
    run_trigger("unaligned ldm", trigger_unaligned_ldm);
    run_trigger("unaligned ldrd", trigger_unaligned_ldrd);
    run_trigger("nocp", trigger_nocp);
    printf("cfsr after clearing %08x\n", (unsigned)SCB_CFSR);
    return 0;
}
