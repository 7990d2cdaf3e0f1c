/*
 * Bit arithmetic for the scheduler's run-queue bit cache.
 */
#include "bitarithm.h"

extern "C" unsigned int bitarithm_lsb(unsigned int v)
{
    unsigned int count = 0;
    while ((v & 1u) == 0) {
        v >>= 1;
        ++count;
    }
    return count;
}
