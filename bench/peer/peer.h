/*
 * What the peer's benchmark tasks share: the number of rounds, the core's
 * registers they write, and the end of a run.
 */
#pragma once

#include <stdint.h>

#include "semihost.h"

/* Enough for the runner's 1000 measured repetitions, with warm-up to spare. */
#define PEER_ROUNDS 1100

#define PEER_STACK_WORDS 256

#define PEER_SYST_CSR   (*(volatile uint32_t *)0xE000E010)
#define PEER_NVIC_ISER0 (*(volatile uint32_t *)0xE000E100)
#define PEER_NVIC_IPR   ((volatile uint8_t *)0xE000E400)
#define PEER_NVIC_ISPR0 (*(volatile uint32_t *)0xE000E200)

/* The scheduler starts SysTick; no tick may fall inside a measured span. */
static inline void peer_stop_tick(void)
{
    PEER_SYST_CSR = 0;
}

/* Ends the run with a status for the runner (0: every round done). */
static inline void peer_finish(int status)
{
    sh_exit(status);
}
