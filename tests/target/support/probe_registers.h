/*
 * Core and chip registers the on-target tests read or poke that the
 * firmware's own headers leave out (it never uses them), by address.
 */
#ifndef PROBE_REGISTERS_H
#define PROBE_REGISTERS_H

#include <stdint.h>

/* Expands to a volatile lvalue, so it can be read or assigned and each use is a real bus access.
   Setting a bit with `|` is a separate read and write, which an interrupt can come between. */
#define PROBE_REG(address)      (*(volatile uint32_t *)(address))

/* Cortex-M4 core */
#define DWT_CTRL                PROBE_REG(0xE0001000UL)
#define DWT_CTRL_CYCCNTENA      (1UL << 0)
/* Wraps at 32 bits; unsigned subtraction still gives the elapsed cycles, as from 0xFFFFFFF0 to
   0x10, which is 0x20. */
#define DWT_CYCCNT              PROBE_REG(0xE0001004UL)
#define SYST_CSR                PROBE_REG(0xE000E010UL)
#define SYST_CSR_ENABLE         (1UL << 0)
#define SYST_CSR_TICKINT        (1UL << 1)
#define SYST_CSR_CLKSOURCE      (1UL << 2)
#define SYST_RVR                PROBE_REG(0xE000E014UL)
/* Writing any value clears the current count to zero. */
#define SYST_CVR                PROBE_REG(0xE000E018UL)
#define NVIC_ISER0              PROBE_REG(0xE000E100UL)
/* Writing ones disables those lines and zeros do nothing. Assign the mask alone: the register
   reads back the enabled lines, so or-ing into it would disable them all. */
#define NVIC_ICER0              PROBE_REG(0xE000E180UL)
#define NVIC_ISER1              PROBE_REG(0xE000E104UL)
#define NVIC_ISPR0              PROBE_REG(0xE000E200UL)
/* Continues the previous register: line n of 32 to 63 is bit n - 32 here. */
#define NVIC_ISPR1              PROBE_REG(0xE000E204UL)
#define SCB_ICSR                PROBE_REG(0xE000ED04UL)
#define SCB_ICSR_NMIPENDSET     (1UL << 31)
#define CORE_DEBUG_DEMCR        PROBE_REG(0xE000EDFCUL)
#define DEMCR_VC_CORERESET      (1UL << 0)
#define DEMCR_VC_HARDERR        (1UL << 10)
#define DEMCR_TRCENA            (1UL << 24)

/* nRF52832 CLOCK and POWER */
#define CLOCK_EVENTS_HFCLKSTARTED PROBE_REG(0x40000100UL)
/* Event registers stay set until software writes zero, so clear one before waiting for its next
   occurrence. */
#define CLOCK_EVENTS_DONE       PROBE_REG(0x4000010CUL)
#define CLOCK_EVENTS_CTTO       PROBE_REG(0x40000110UL)
#define CLOCK_HFCLKSTAT         PROBE_REG(0x4000040CUL)
#define CLOCK_LFCLKSTAT         PROBE_REG(0x40000418UL)
#define CLOCK_LFCLKSRC          PROBE_REG(0x40000518UL)
#define POWER_DCDCEN            PROBE_REG(0x40000578UL)
#define ERRATA_REGISTER         PROBE_REG(0x400005A0UL)

/* nRF52832 UART0 */
#define UART0_TASKS_STOPRX      PROBE_REG(0x40002004UL)
#define UART0_TASKS_STOPTX      PROBE_REG(0x4000200CUL)
#define UART0_EVENTS_RXDRDY     PROBE_REG(0x40002108UL)
#define UART0_EVENTS_TXDRDY     PROBE_REG(0x4000211CUL)
#define UART0_INTENSET          PROBE_REG(0x40002304UL)
/* Ones clear interrupt enables and zeros leave them alone, so no read is needed first. */
#define UART0_INTENCLR          PROBE_REG(0x40002308UL)
#define UART0_ENABLE            PROBE_REG(0x40002500UL)
#define UART0_PSELRTS           PROBE_REG(0x40002508UL)
#define UART0_PSELTXD           PROBE_REG(0x4000250CUL)
#define UART0_PSELCTS           PROBE_REG(0x40002510UL)
#define UART0_PSELRXD           PROBE_REG(0x40002514UL)
#define UART0_TXD               PROBE_REG(0x4000251CUL)
#define UART0_BAUDRATE          PROBE_REG(0x40002524UL)
#define UART0_CONFIG            PROBE_REG(0x4000256CUL)

/* GPIO P0 */
#define P0_DIR                  PROBE_REG(0x50000514UL)

#endif /* PROBE_REGISTERS_H */
