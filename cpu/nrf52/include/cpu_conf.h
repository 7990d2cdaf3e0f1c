/*
 * The nRF52 chips as the Cortex-M port sees them: their interrupt lines, the
 * priority they all share, where flash starts and how far RAM goes.
 */
#ifndef CPU_CONF_H
#define CPU_CONF_H

#include "cpu_conf_common.h"
#include "nrf52.h"

/* SVCall, PendSV and every interrupt line share this level, so none of them
 * preempts another. */
#define CPU_DEFAULT_IRQ_PRIO (2U)
/* The nRF52832's lines. The nRF52840 has more, which no document here
 * lists: its image keeps this table and enables none beyond it. */
#define CPU_IRQ_NUMOF  (38U)
#define CPU_FLASH_BASE (0x00000000)
/* The chip's RAM, of which the image uses the top part (from _sram). */
#define CPU_RAM_BASE (0x20000000UL)
#ifdef CPU_MODEL_NRF52840XXAA
#define CPU_RAM_SIZE (0x40000UL)
#else
#define CPU_RAM_SIZE (0x10000UL)
#endif

#endif /* CPU_CONF_H */
