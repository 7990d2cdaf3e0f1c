/*
 * The guard region's fixed attributes; context_switch.S gives it its base
 * at every switch.
 */
#include "stack_guard.h"

#include <cstddef>

#include "cpu.h"
#include "thread.h"

static_assert(offsetof(thread_t, stack_start) == STACK_GUARD_STACK_START_OFFSET);
static_assert(STACK_GUARD_MPU_RBAR == MPU_BASE + offsetof(MPU_Type, RBAR));
static_assert((STACK_GUARD_SIZE & (STACK_GUARD_SIZE - 1)) == 0 && STACK_GUARD_SIZE >= 32);

namespace {

/* RASR.SIZE is log2(bytes) - 1. */
constexpr uint32_t size_field(uint32_t bytes)
{
    uint32_t log = 0;
    while ((1UL << log) < bytes) {
        log++;
    }
    return log - 1;
}

/* Top of the System region, where nothing is ever accessed: the guard's
 * place until the first thread runs. */
constexpr uint32_t PARKED = 0xFFFFFFFFUL & ~(STACK_GUARD_SIZE - 1UL);

}

extern "C" void stack_guard_init(void)
{
    MPU->RBAR = PARKED | MPU_RBAR_VALID_Msk | STACK_GUARD_REGION;
    /* No access at all (AP 0), not even execution. */
    MPU->RASR = MPU_RASR_XN_Msk | (0UL << MPU_RASR_AP_Pos) |
                (size_field(STACK_GUARD_SIZE) << MPU_RASR_SIZE_Pos) | MPU_RASR_ENABLE_Msk;
    /* HardFault and NMI keep the default map: the fault report reads the
     * frame wherever it is. */
    MPU->CTRL = MPU_CTRL_ENABLE_Msk | MPU_CTRL_PRIVDEFENA_Msk;
    __asm__ __volatile__("dsb\n\tisb" ::: "memory");
}
