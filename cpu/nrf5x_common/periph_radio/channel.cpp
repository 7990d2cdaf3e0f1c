/*
 * BLE channels to frequencies (research/radio-facts.md, 5): the advertising
 * channels 37, 38 and 39 sit at 2402, 2426 and 2480 MHz, the data channels
 * 0-36 in 2 MHz steps on the frequencies between them.
 */
#include "periph/radio.h"

extern "C" unsigned radio_channel_mhz(unsigned channel)
{
    switch (channel) {
    case 37:
        return 2402;
    case 38:
        return 2426;
    case 39:
        return 2480;
    default:
        break;
    }
    if (channel <= 10) {
        return 2404 + 2 * channel;
    }
    if (channel <= 36) {
        return 2428 + 2 * (channel - 11);
    }
    return 0;
}
