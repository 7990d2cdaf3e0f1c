/*
 * The Cortex-M4 core registers the port uses (SCB, NVIC, MPU, CoreDebug, FPU), with the
 * names and layout of the architecture's register map, and the NVIC helpers.
 * Include it through the device header, which defines IRQn_Type and
 * __NVIC_PRIO_BITS first.
 */
/* Register tables aligned by hand. */
/* clang-format off */
#ifndef CORE_CM4_H
#define CORE_CM4_H

#include <stddef.h>
#include <stdint.h>

#include "core_intrinsics.h"

#ifdef __cplusplus
extern "C" {
#endif

/* System control block. Registers the firmware does not use are reserved. */
typedef struct {
    volatile uint32_t RESERVED0;    /* CPUID */
    volatile uint32_t ICSR;         /* interrupt control and state */
    volatile uint32_t VTOR;         /* vector table offset */
    volatile uint32_t AIRCR;        /* application interrupt and reset control */
    volatile uint32_t SCR;          /* system control */
    volatile uint32_t CCR;          /* configuration and control */
    volatile uint8_t  SHP[12];      /* priorities of system handlers 4-15 */
    volatile uint32_t RESERVED2;    /* SHCSR */
    volatile uint32_t CFSR;         /* configurable fault status */
    volatile uint32_t HFSR;         /* hard fault status */
    volatile uint32_t DFSR;         /* debug fault status */
    volatile uint32_t MMFAR;        /* memory management fault address */
    volatile uint32_t BFAR;         /* bus fault address */
    volatile uint32_t AFSR;         /* auxiliary fault status */
    volatile uint32_t RESERVED3[18];
    volatile uint32_t CPACR;        /* coprocessor access control */
} SCB_Type;

/* Nested vectored interrupt controller. */
typedef struct {
    volatile uint32_t ISER[8];      /* interrupt set-enable */
    volatile uint32_t RESERVED0[56];
    volatile uint32_t ISPR[8];      /* interrupt set-pending */
    volatile uint32_t RESERVED1[24];
    volatile uint32_t ICPR[8];      /* interrupt clear-pending */
    volatile uint32_t RESERVED2[88];
    volatile uint8_t  IP[240];      /* interrupt priorities, one byte per line */
} NVIC_Type;

/* Memory protection unit: eight regions, RBAR and RASR reach the one RNR
 * selects (or RBAR's REGION field, written with VALID). */
typedef struct {
    volatile uint32_t TYPE;         /* number of regions */
    volatile uint32_t CTRL;         /* enable, HardFault/NMI use, background region */
    volatile uint32_t RNR;          /* region number */
    volatile uint32_t RBAR;         /* region base address */
    volatile uint32_t RASR;         /* region attributes and size */
    volatile uint32_t RBAR_A1;      /* aliases of RBAR and RASR: one STM sets two regions */
    volatile uint32_t RASR_A1;
} MPU_Type;

/* Core debug registers. */
typedef struct {
    volatile uint32_t RESERVED0[3];
    volatile uint32_t DEMCR;        /* debug exception and monitor control */
} CoreDebug_Type;

/* Floating-point context control of the Cortex-M4F. */
typedef struct {
    volatile uint32_t RESERVED0;
    volatile uint32_t FPCCR;        /* context control: automatic and lazy state preservation */
    volatile uint32_t FPCAR;        /* where a deferred save puts S0-S15 and FPSCR */
    volatile uint32_t FPDSCR;       /* FPSCR defaults of a new FP context */
} FPU_Type;

#define SCS_BASE            (0xE000E000UL)
#define NVIC_BASE           (SCS_BASE + 0x0100UL)
#define SCB_BASE            (SCS_BASE + 0x0D00UL)
#define MPU_BASE            (SCS_BASE + 0x0D90UL)
#define CoreDebug_BASE      (0xE000EDF0UL)
#define FPU_BASE            (SCS_BASE + 0x0F30UL)

#define SCB                 ((SCB_Type *)SCB_BASE)
#define NVIC                ((NVIC_Type *)NVIC_BASE)
#define MPU                 ((MPU_Type *)MPU_BASE)
#define CoreDebug           ((CoreDebug_Type *)CoreDebug_BASE)
#define FPU                 ((FPU_Type *)FPU_BASE)

#define SCB_ICSR_PENDSVSET_Pos      28U
#define SCB_ICSR_PENDSVSET_Msk      (1UL << SCB_ICSR_PENDSVSET_Pos)
#define SCB_AIRCR_VECTKEY_Pos       16U
#define SCB_AIRCR_VECTKEY_Msk       (0xFFFFUL << SCB_AIRCR_VECTKEY_Pos)
#define SCB_AIRCR_PRIGROUP_Pos      8U
#define SCB_AIRCR_PRIGROUP_Msk      (7UL << SCB_AIRCR_PRIGROUP_Pos)
#define SCB_AIRCR_SYSRESETREQ_Pos   2U
#define SCB_AIRCR_SYSRESETREQ_Msk   (1UL << SCB_AIRCR_SYSRESETREQ_Pos)
#define SCB_SCR_SEVONPEND_Pos       4U
#define SCB_SCR_SEVONPEND_Msk       (1UL << SCB_SCR_SEVONPEND_Pos)
#define SCB_CCR_BFHFNMIGN_Pos       8U
#define SCB_CCR_BFHFNMIGN_Msk       (1UL << SCB_CCR_BFHFNMIGN_Pos)
#define SCB_CCR_STKALIGN_Pos        9U
#define SCB_CCR_STKALIGN_Msk        (1UL << SCB_CCR_STKALIGN_Pos)
#define SCB_CFSR_MSTKERR_Pos        4U
#define SCB_CFSR_MSTKERR_Msk        (1UL << SCB_CFSR_MSTKERR_Pos)
#define SCB_CFSR_STKERR_Pos         12U
#define SCB_CFSR_STKERR_Msk         (1UL << SCB_CFSR_STKERR_Pos)
#define SCB_CFSR_MMARVALID_Pos      7U
#define SCB_CFSR_MMARVALID_Msk      (1UL << SCB_CFSR_MMARVALID_Pos)
#define SCB_CFSR_BFARVALID_Pos      15U
#define SCB_CFSR_BFARVALID_Msk      (1UL << SCB_CFSR_BFARVALID_Pos)
#define MPU_CTRL_ENABLE_Msk         (1UL << 0U)
#define MPU_CTRL_PRIVDEFENA_Msk     (1UL << 2U)
#define MPU_RBAR_VALID_Msk          (1UL << 4U)
#define MPU_RASR_ENABLE_Msk         (1UL << 0U)
#define MPU_RASR_SIZE_Pos           1U
#define MPU_RASR_SRD_Pos            8U
#define MPU_RASR_SRD_Msk            (0xFFUL << MPU_RASR_SRD_Pos)
#define MPU_RASR_AP_Pos             24U
#define MPU_RASR_XN_Msk             (1UL << 28U)
#define CoreDebug_DEMCR_TRCENA_Pos  24U
#define CoreDebug_DEMCR_TRCENA_Msk  (1UL << CoreDebug_DEMCR_TRCENA_Pos)
#define FPU_FPCCR_LSPACT_Pos        0U
#define FPU_FPCCR_LSPACT_Msk        (1UL << FPU_FPCCR_LSPACT_Pos)
#define FPU_FPCCR_LSPEN_Pos         30U
#define FPU_FPCCR_LSPEN_Msk         (1UL << FPU_FPCCR_LSPEN_Pos)
#define FPU_FPCCR_ASPEN_Pos         31U
#define FPU_FPCCR_ASPEN_Msk         (1UL << FPU_FPCCR_ASPEN_Pos)
#define IPSR_ISR_Pos                0U
#define IPSR_ISR_Msk                (0x1FFUL << IPSR_ISR_Pos)

/*
 * Sets the priority of an interrupt line (IRQn >= 0) or of a system handler
 * (IRQn < 0). Only the top __NVIC_PRIO_BITS bits of each byte exist.
 */
static inline void NVIC_SetPriority(IRQn_Type IRQn, uint32_t priority)
{
    uint8_t value = (uint8_t)((priority << (8U - __NVIC_PRIO_BITS)) & 0xFFUL);
    if ((int32_t)IRQn < 0) {
        SCB->SHP[(((uint32_t)(int32_t)IRQn) & 0xFUL) - 4UL] = value;
    }
    else {
        NVIC->IP[(uint32_t)(int32_t)IRQn] = value;
    }
}

static inline void NVIC_EnableIRQ(IRQn_Type IRQn)
{
    NVIC->ISER[((uint32_t)(int32_t)IRQn) >> 5] = 1UL << (((uint32_t)(int32_t)IRQn) & 0x1FUL);
}

/* Makes an interrupt line pending, as if its peripheral had raised it. */
static inline void NVIC_SetPendingIRQ(IRQn_Type IRQn)
{
    NVIC->ISPR[((uint32_t)(int32_t)IRQn) >> 5] = 1UL << (((uint32_t)(int32_t)IRQn) & 0x1FUL);
}

/*
 * Resets the chip as its reset pin would, keeping the priority grouping
 * bits the write must not change; RAM keeps its contents. Does not return.
 */
__attribute__((noreturn)) static inline void NVIC_SystemReset(void)
{
    __DSB();    /* outstanding writes land before the reset */
    SCB->AIRCR = (0x05FAUL << SCB_AIRCR_VECTKEY_Pos) | (SCB->AIRCR & SCB_AIRCR_PRIGROUP_Msk)
                 | SCB_AIRCR_SYSRESETREQ_Msk;
    __DSB();
    for (;;) {
    }
}

static inline void NVIC_ClearPendingIRQ(IRQn_Type IRQn)
{
    NVIC->ICPR[((uint32_t)(int32_t)IRQn) >> 5] = 1UL << (((uint32_t)(int32_t)IRQn) & 0x1FUL);
}

#ifdef __cplusplus
}

static_assert(offsetof(SCB_Type, AIRCR) == 0x0C);
static_assert(offsetof(NVIC_Type, ISPR) == 0x100);
static_assert(offsetof(NVIC_Type, ICPR) == 0x180);
static_assert(offsetof(NVIC_Type, IP) == 0x300);
static_assert(offsetof(SCB_Type, ICSR) == 0x04);
static_assert(offsetof(SCB_Type, VTOR) == 0x08);
static_assert(offsetof(SCB_Type, SCR) == 0x10);
static_assert(offsetof(SCB_Type, CCR) == 0x14);
static_assert(offsetof(SCB_Type, SHP) == 0x18);
static_assert(offsetof(SCB_Type, CFSR) == 0x28);
static_assert(offsetof(SCB_Type, HFSR) == 0x2C);
static_assert(offsetof(SCB_Type, DFSR) == 0x30);
static_assert(offsetof(SCB_Type, MMFAR) == 0x34);
static_assert(offsetof(SCB_Type, BFAR) == 0x38);
static_assert(offsetof(SCB_Type, AFSR) == 0x3C);
static_assert(offsetof(SCB_Type, CPACR) == 0x88);
static_assert(offsetof(NVIC_Type, ISER) == 0x000);
static_assert(offsetof(NVIC_Type, IP) == 0x300);
static_assert(offsetof(CoreDebug_Type, DEMCR) == 0x0C);
static_assert(offsetof(MPU_Type, CTRL) == 0x04);
static_assert(offsetof(MPU_Type, RNR) == 0x08);
static_assert(offsetof(MPU_Type, RBAR) == 0x0C);
static_assert(offsetof(MPU_Type, RASR) == 0x10);
static_assert(offsetof(MPU_Type, RBAR_A1) == 0x14);
static_assert(offsetof(MPU_Type, RASR_A1) == 0x18);
static_assert(offsetof(FPU_Type, FPCCR) == 0x04);
static_assert(offsetof(FPU_Type, FPDSCR) == 0x0C);
#endif

#endif /* CORE_CM4_H */
