/*
 * The die temperature, polled: START, wait for DATARDY, read TEMP (signed,
 * 0.25 degC steps) and STOP the sensor's analog part.
 */
#include <cstdint>

#include "cpu.h"
#include "periph/die_temp.h"

extern "C" int32_t die_temp_read(void)
{
    NRF_TEMP->EVENTS_DATARDY = 0;
    NRF_TEMP->TASKS_START = 1;
    while (NRF_TEMP->EVENTS_DATARDY == 0) {
    }
    const int32_t quarters = NRF_TEMP->TEMP;
    NRF_TEMP->EVENTS_DATARDY = 0;
    NRF_TEMP->TASKS_STOP = 1;
    return quarters * 25;
}
