/*
 * The nRF52832 as the Cortex-M port sees it: its interrupt lines, the
 * priority they all share and where flash starts.
 */
#ifndef CPU_CONF_H
#define CPU_CONF_H

#include "cpu_conf_common.h"
#include "nrf52.h"

/* SVCall, PendSV and every interrupt line share this level, so none of them
 * preempts another. */
#define CPU_DEFAULT_IRQ_PRIO    (2U)
#define CPU_IRQ_NUMOF           (38U)
#define CPU_FLASH_BASE          (0x00000000)
/* The chip's RAM, of which the image uses the top part (from _sram). */
#define CPU_RAM_BASE            (0x20000000UL)

#endif /* CPU_CONF_H */
