// The System Control Space registers the exception programs use, with the
// architecture's addresses and bit positions.
#pragma once

#include <stdint.h>

#define SCS_REG(addr) (*(volatile uint32_t*)(addr))

#define NVIC_ISER(n) SCS_REG(0xE000E100u + 4u * (n))
#define NVIC_ICER(n) SCS_REG(0xE000E180u + 4u * (n))
#define NVIC_ISPR(n) SCS_REG(0xE000E200u + 4u * (n))
#define NVIC_ICPR(n) SCS_REG(0xE000E280u + 4u * (n))
#define NVIC_IABR(n) SCS_REG(0xE000E300u + 4u * (n))
#define NVIC_IPR8(irq) (*(volatile uint8_t*)(0xE000E400u + (irq)))
#define NVIC_STIR SCS_REG(0xE000EF00u)

#define SCB_ICSR SCS_REG(0xE000ED04u)
#define SCB_AIRCR SCS_REG(0xE000ED0Cu)
#define SCB_CCR SCS_REG(0xE000ED14u)
#define SCB_SHPR8(exc) (*(volatile uint8_t*)(0xE000ED18u + (exc)-4u))  // exc 4..15
#define SCB_SHCSR SCS_REG(0xE000ED24u)
#define SCB_CFSR SCS_REG(0xE000ED28u)
#define SCB_HFSR SCS_REG(0xE000ED2Cu)
#define SCB_MMFAR SCS_REG(0xE000ED34u)
#define SCB_BFAR SCS_REG(0xE000ED38u)

#define MPU_CTRL SCS_REG(0xE000ED94u)
#define MPU_RBAR SCS_REG(0xE000ED9Cu)
#define MPU_RASR SCS_REG(0xE000EDA0u)

#define SYST_CSR SCS_REG(0xE000E010u)
#define SYST_RVR SCS_REG(0xE000E014u)
#define SYST_CVR SCS_REG(0xE000E018u)

#define ICSR_PENDSVSET (1u << 28)
#define ICSR_PENDSVCLR (1u << 27)
#define ICSR_PENDSTSET (1u << 26)
#define ICSR_PENDSTCLR (1u << 25)
#define ICSR_VECTPENDING(icsr) (((icsr) >> 12) & 0x1ffu)
#define ICSR_VECTACTIVE(icsr) ((icsr)&0x1ffu)

#define AIRCR_VECTKEY (0x05FAu << 16)
#define AIRCR_PRIGROUP_SHIFT 8

#define MPU_CTRL_ENABLE (1u << 0)
#define MPU_CTRL_PRIVDEFENA (1u << 2)
#define MPU_RBAR_VALID (1u << 4)
#define MPU_RASR_ENABLE (1u << 0)
#define MPU_RASR_SIZE(log2_bytes) (((log2_bytes)-1u) << 1)
#define MPU_RASR_AP_PRIV_RW (1u << 24)

#define CCR_DIV_0_TRP (1u << 4)
#define CCR_STKALIGN (1u << 9)

#define SHCSR_MEMFAULTENA (1u << 16)
#define SHCSR_BUSFAULTENA (1u << 17)
#define SHCSR_USGFAULTENA (1u << 18)

#define SYST_CSR_ENABLE (1u << 0)
#define SYST_CSR_TICKINT (1u << 1)
#define SYST_CSR_CLKSOURCE (1u << 2)
#define SYST_CSR_COUNTFLAG (1u << 16)

#define EXC_SVCALL 11
#define EXC_PENDSV 14
#define EXC_SYSTICK 15

// A handler runs right after the register write that pends it: plain stores
// it must see go before that write, which the compiler would otherwise allow
// to sink below it.
static inline void compiler_barrier(void) { __asm__ volatile("" ::: "memory"); }

// Makes a pended exception visible before the next instruction, as the
// architecture requires for the pend to take effect in program order.
static inline void sync_barrier(void) { __asm__ volatile("dsb\n\tisb" ::: "memory"); }

static inline void irq_disable(void) { __asm__ volatile("cpsid i" ::: "memory"); }

static inline void irq_enable(void) { __asm__ volatile("cpsie i\n\tisb" ::: "memory"); }

static inline void set_basepri(uint32_t v) { __asm__ volatile("msr basepri, %0\n\tisb" ::"r"(v) : "memory"); }

static inline uint32_t get_ipsr(void) {
    uint32_t v;
    __asm__ volatile("mrs %0, ipsr" : "=r"(v));
    return v;
}

// The basic frame the processor stacks on exception entry.
struct exception_frame {
    uint32_t r0, r1, r2, r3, r12, lr, pc, xpsr;
};
