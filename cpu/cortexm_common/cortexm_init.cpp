/*
 * One-time set-up of the Cortex-M4 core. Giving SVCall, PendSV and every
 * interrupt line one priority is what lets the context switch run unlocked.
 */
#include "cpu.h"
#include "fp_context.h"
#include "stack_guard.h"

namespace {

/* CPACR bits 20-23: full access to CP10 and CP11, the FPU. */
constexpr uint32_t FULL_FPU_ACCESS = 0x00f00000;

static_assert(FPU_BASE + offsetof(FPU_Type, FPCCR) == FP_FPCCR_ADDRESS);
static_assert(FPU_FPCCR_LSPACT_Msk == FP_FPCCR_LSPACT);

}

extern "C" void cortexm_init(void)
{
    SCB->CPACR = SCB->CPACR | FULL_FPU_ACCESS;
#ifdef FP_CONTEXT_ENABLED
    /* Lazy stacking (the reset values, made sure of): an exception taken
     * with FP state marks it in EXC_RETURN and reserves the frame's room for
     * S0-S15, which it fills only once a handler uses the FPU. The context
     * switch relies on both. */
    FPU->FPCCR = FPU->FPCCR | FPU_FPCCR_ASPEN_Msk | FPU_FPCCR_LSPEN_Msk;
    __DSB();
    __ISB(); /* FP instructions may follow at once */
#endif

    /* Exceptions are taken through the table at the start of flash, whose
     * code forwards them to the image's own table. */
    SCB->VTOR = CPU_FLASH_BASE;

    NVIC_SetPriority(SVCall_IRQn, CPU_DEFAULT_IRQ_PRIO);
    NVIC_SetPriority(PendSV_IRQn, CPU_DEFAULT_IRQ_PRIO);
    for (unsigned int line = 0; line < CPU_IRQ_NUMOF; line++) {
        NVIC_SetPriority(static_cast<IRQn_Type>(line), CPU_DEFAULT_IRQ_PRIO);
    }

    /* A pending interrupt wakes the core even while masked or disabled. */
    SCB->SCR = SCB->SCR | SCB_SCR_SEVONPEND_Msk;
    /* Exception frames start 8-byte aligned, as the thread frames do. */
    SCB->CCR = SCB->CCR | SCB_CCR_STKALIGN_Msk;
#ifdef MODULE_STACK_GUARD
    stack_guard_init();
#endif
}
