/*
 * Bit arithmetic for the scheduler's run-queue bit cache. Counting trailing
 * zeros compiles to RBIT and CLZ on the Cortex-M4: two cycles whatever the
 * level, where a shift loop costs nine per level below the answer.
 */
#include "bitarithm.h"

extern "C" unsigned int bitarithm_lsb(unsigned int v)
{
    return static_cast<unsigned int>(__builtin_ctz(v));
}
