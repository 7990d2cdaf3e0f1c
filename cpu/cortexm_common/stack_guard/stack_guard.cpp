/*
 * The guard regions' fixed attributes, and each thread's base and
 * subregions, computed once at its creation; context_switch.S stores them at
 * every switch.
 */
#include "stack_guard.h"

#include <cstddef>

#include "cpu.h"
#include "thread.h"

static_assert(offsetof(thread_t, stack_start) == STACK_GUARD_STACK_START_OFFSET);
static_assert(STACK_GUARD_MPU_RBAR == MPU_BASE + offsetof(MPU_Type, RBAR));
/* A 256-byte region has eight subregions of 32 bytes (SIZE is log2 - 1). */
static_assert(STACK_GUARD_BLOCK / 8 == STACK_GUARD_ALIGN);
static_assert(STACK_GUARD_RASR_NONE == ((0UL << MPU_RASR_AP_Pos) | (0xFFUL << MPU_RASR_SRD_Pos) |
                                        (7UL << MPU_RASR_SIZE_Pos) | MPU_RASR_ENABLE_Msk));
/* The switch shifts the subregions by up to seven places within the two
 * regions' sixteen. */
static_assert(STACK_GUARD_SIZE / STACK_GUARD_ALIGN + 7 <= 16);
/* The words lie within the guard, in its first 32-byte subregion. */
static_assert(STACK_GUARD_WORDS_END - STACK_GUARD_WORDS_OFFSET == 4 * sizeof(uint32_t));
static_assert(STACK_GUARD_WORDS_OFFSET >= sizeof(uint32_t) &&
              STACK_GUARD_WORDS_END <= STACK_GUARD_ALIGN);

extern "C" void stack_guard_prepare(char *stack_start)
{
    /* From the first 32-byte boundary A, the guard's subregions of the
     * 256-byte block B holding A (RASR's SRD bits 8-15) and of the block
     * above it (shifted down into 8-15 from 16-23). */
    const uintptr_t guard = stack_guard_usable_start(stack_start) - STACK_GUARD_SIZE;
    const uintptr_t block = guard & ~(STACK_GUARD_BLOCK - 1UL);
    const uint32_t subregions =
        STACK_GUARD_SRD_SUBREGIONS
        << ((guard / STACK_GUARD_ALIGN) % (STACK_GUARD_BLOCK / STACK_GUARD_ALIGN));
    auto *words = reinterpret_cast<uint32_t *>(guard + STACK_GUARD_WORDS_OFFSET);
    words[0] = block | MPU_RBAR_VALID_Msk | STACK_GUARD_REGION_LOW;
    words[1] = STACK_GUARD_RASR_NONE & ~(subregions & MPU_RASR_SRD_Msk);
    words[2] = (block + STACK_GUARD_BLOCK) | MPU_RBAR_VALID_Msk | STACK_GUARD_REGION_HIGH;
    words[3] = STACK_GUARD_RASR_NONE & ~((subregions >> 8) & MPU_RASR_SRD_Msk);
}

extern "C" void stack_guard_init(void)
{
    /* Until the first switch both regions are empty: every subregion off,
     * at the top of the System region, where nothing is ever accessed. */
    static constexpr uint32_t regions[] = {STACK_GUARD_REGION_LOW, STACK_GUARD_REGION_HIGH};
    for (uint32_t region : regions) {
        MPU->RBAR = (0xFFFFFFFFUL & ~(STACK_GUARD_BLOCK - 1UL)) | MPU_RBAR_VALID_Msk | region;
        MPU->RASR = STACK_GUARD_RASR_NONE;
    }
    /* HardFault and NMI keep the default map: the fault report reads the
     * frame wherever it is. */
    MPU->CTRL = MPU_CTRL_ENABLE_Msk | MPU_CTRL_PRIVDEFENA_Msk;
    __asm__ __volatile__("dsb\n\tisb" ::: "memory");
}
