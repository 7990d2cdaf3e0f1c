/*
 * Random bytes, polled: the generator runs only while bytes are wanted, with
 * bias correction (DERCEN) on, and VALRDY_STOP ends it after each byte so
 * that no value is produced and lost between calls.
 */
#include <cstddef>
#include <cstdint>

#include "cpu.h"
#include "periph/hwrng.h"

extern "C" void hwrng_read(void *buf, size_t len)
{
    uint8_t *out = static_cast<uint8_t *>(buf);
    NRF_RNG->CONFIG = RNG_CONFIG_DERCEN_Enabled;
    NRF_RNG->SHORTS = RNG_SHORTS_VALRDY_STOP_Msk;
    for (size_t i = 0; i < len; i++) {
        NRF_RNG->EVENTS_VALRDY = 0;
        NRF_RNG->TASKS_START = 1;
        while (NRF_RNG->EVENTS_VALRDY == 0) {
        }
        out[i] = static_cast<uint8_t>(NRF_RNG->VALUE);
    }
    NRF_RNG->EVENTS_VALRDY = 0;
}
