/*
 * The nRF52832's vector table. Each interrupt handler is a weak alias of
 * dummy_handler until a driver defines a function of that name.
 */
#include <cstdint>

#include "cpu.h"
#include "vectors_cortexm.h"

extern "C" {

extern uint32_t _estack;

void dummy_handler(void)
{
    dummy_handler_default();
}

WEAK_DEFAULT void isr_systick(void);
WEAK_DEFAULT void isr_power_clock(void);
WEAK_DEFAULT void isr_radio(void);
WEAK_DEFAULT void isr_uart0(void);
WEAK_DEFAULT void isr_spi0_twi0(void);
WEAK_DEFAULT void isr_spi1_twi1(void);
WEAK_DEFAULT void isr_nfct(void);
WEAK_DEFAULT void isr_gpiote(void);
WEAK_DEFAULT void isr_saadc(void);
WEAK_DEFAULT void isr_timer0(void);
WEAK_DEFAULT void isr_timer1(void);
WEAK_DEFAULT void isr_timer2(void);
WEAK_DEFAULT void isr_rtc0(void);
WEAK_DEFAULT void isr_temp(void);
WEAK_DEFAULT void isr_rng(void);
WEAK_DEFAULT void isr_ecb(void);
WEAK_DEFAULT void isr_ccm_aar(void);
WEAK_DEFAULT void isr_wdt(void);
WEAK_DEFAULT void isr_rtc1(void);
WEAK_DEFAULT void isr_qdec(void);
WEAK_DEFAULT void isr_lpcomp(void);
WEAK_DEFAULT void isr_swi0(void);
WEAK_DEFAULT void isr_swi1(void);
WEAK_DEFAULT void isr_swi2(void);
WEAK_DEFAULT void isr_swi3(void);
WEAK_DEFAULT void isr_swi4(void);
WEAK_DEFAULT void isr_swi5(void);
WEAK_DEFAULT void isr_timer3(void);
WEAK_DEFAULT void isr_timer4(void);
WEAK_DEFAULT void isr_pwm0(void);
WEAK_DEFAULT void isr_pdm(void);
WEAK_DEFAULT void isr_mwu(void);
WEAK_DEFAULT void isr_pwm1(void);
WEAK_DEFAULT void isr_pwm2(void);
WEAK_DEFAULT void isr_spi2(void);
WEAK_DEFAULT void isr_rtc2(void);
WEAK_DEFAULT void isr_i2s(void);
}

/*
 * Word 0 is the initial main stack pointer, word n the handler of exception
 * n, interrupt line i being exception 16 + i. Reserved words, the lines of
 * SWI3-5 and the lines the chip lacks (30, 31) hold 0. The casts are
 * address constants: the table is built by the linker, not at run time.
 */
/* One vector a line, its name aligned beside it. */
/* clang-format off */
extern "C" ISR_VECTORS const void *const interrupt_vector[] = {
    &_estack,                                             /* initial main stack pointer */
    reinterpret_cast<const void *>(reset_handler_default), /* Reset_IRQn */
    reinterpret_cast<const void *>(nmi_default),          /* NonMaskableInt_IRQn */
    reinterpret_cast<const void *>(hard_fault_default),   /* HardFault_IRQn */
    reinterpret_cast<const void *>(mem_manage_default),   /* MemoryManagement_IRQn */
    reinterpret_cast<const void *>(bus_fault_default),    /* BusFault_IRQn */
    reinterpret_cast<const void *>(usage_fault_default),  /* UsageFault_IRQn */
    nullptr,                                              /* reserved */
    nullptr,                                              /* reserved */
    nullptr,                                              /* reserved */
    nullptr,                                              /* reserved */
    reinterpret_cast<const void *>(isr_svc),              /* SVCall_IRQn */
    reinterpret_cast<const void *>(debug_mon_default),    /* DebugMonitor_IRQn */
    nullptr,                                              /* reserved */
    reinterpret_cast<const void *>(isr_pendsv),           /* PendSV_IRQn */
    reinterpret_cast<const void *>(isr_systick),          /* SysTick_IRQn */

    reinterpret_cast<const void *>(isr_power_clock),      /* POWER_CLOCK_IRQn */
    reinterpret_cast<const void *>(isr_radio),            /* RADIO_IRQn */
    reinterpret_cast<const void *>(isr_uart0),            /* UARTE0_UART0_IRQn */
    reinterpret_cast<const void *>(isr_spi0_twi0),        /* SPIM0_SPIS0_TWIM0_TWIS0_SPI0_TWI0_IRQn */
    reinterpret_cast<const void *>(isr_spi1_twi1),        /* SPIM1_SPIS1_TWIM1_TWIS1_SPI1_TWI1_IRQn */
    reinterpret_cast<const void *>(isr_nfct),             /* NFCT_IRQn */
    reinterpret_cast<const void *>(isr_gpiote),           /* GPIOTE_IRQn */
    reinterpret_cast<const void *>(isr_saadc),            /* SAADC_IRQn */
    reinterpret_cast<const void *>(isr_timer0),           /* TIMER0_IRQn */
    reinterpret_cast<const void *>(isr_timer1),           /* TIMER1_IRQn */
    reinterpret_cast<const void *>(isr_timer2),           /* TIMER2_IRQn */
    reinterpret_cast<const void *>(isr_rtc0),             /* RTC0_IRQn */
    reinterpret_cast<const void *>(isr_temp),             /* TEMP_IRQn */
    reinterpret_cast<const void *>(isr_rng),              /* RNG_IRQn */
    reinterpret_cast<const void *>(isr_ecb),              /* ECB_IRQn */
    reinterpret_cast<const void *>(isr_ccm_aar),          /* CCM_AAR_IRQn */
    reinterpret_cast<const void *>(isr_wdt),              /* WDT_IRQn */
    reinterpret_cast<const void *>(isr_rtc1),             /* RTC1_IRQn */
    reinterpret_cast<const void *>(isr_qdec),             /* QDEC_IRQn */
    reinterpret_cast<const void *>(isr_lpcomp),           /* COMP_LPCOMP_IRQn */
    reinterpret_cast<const void *>(isr_swi0),             /* SWI0_EGU0_IRQn */
    reinterpret_cast<const void *>(isr_swi1),             /* SWI1_EGU1_IRQn */
    reinterpret_cast<const void *>(isr_swi2),             /* SWI2_EGU2_IRQn */
    nullptr,                                              /* SWI3_EGU3_IRQn */
    nullptr,                                              /* SWI4_EGU4_IRQn */
    nullptr,                                              /* SWI5_EGU5_IRQn */
    reinterpret_cast<const void *>(isr_timer3),           /* TIMER3_IRQn */
    reinterpret_cast<const void *>(isr_timer4),           /* TIMER4_IRQn */
    reinterpret_cast<const void *>(isr_pwm0),             /* PWM0_IRQn */
    reinterpret_cast<const void *>(isr_pdm),              /* PDM_IRQn */
    nullptr,                                              /* line 30: not implemented */
    nullptr,                                              /* line 31: not implemented */
    reinterpret_cast<const void *>(isr_mwu),              /* MWU_IRQn */
    reinterpret_cast<const void *>(isr_pwm1),             /* PWM1_IRQn */
    reinterpret_cast<const void *>(isr_pwm2),             /* PWM2_IRQn */
    reinterpret_cast<const void *>(isr_spi2),             /* SPIM2_SPIS2_SPI2_IRQn */
    reinterpret_cast<const void *>(isr_rtc2),             /* RTC2_IRQn */
    reinterpret_cast<const void *>(isr_i2s),              /* I2S_IRQn */
};
/* clang-format on */
static_assert(sizeof(interrupt_vector) / sizeof(interrupt_vector[0]) == 16 + CPU_IRQ_NUMOF);
