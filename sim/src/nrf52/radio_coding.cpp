#include "nrf52/radio_coding.h"

namespace sim {

void whiten(BitStream& bits, std::size_t first, uint32_t iv) {
    uint8_t lfsr = uint8_t((iv & 0x7F) | 0x40);
    for (std::size_t i = first; i < bits.size(); ++i) {
        // Position 6 is the output and feeds position 0 and the tap at 4.
        const bool out = lfsr & 1;
        lfsr >>= 1;
        if (out) {
            lfsr ^= 0x44;
            bits.flip(i);
        }
    }
}

}  // namespace sim
