// A packet on the air, as one RADIO sends it and every other hears it, and
// the air's side of a radio: whatever carries packets between radios.
#pragma once

#include "nrf52/radio_coding.h"

#include <cstdint>
#include <memory>

namespace sim {

struct AirPacket {
    unsigned frequency;  // MHz
    uint32_t mode;       // the sender's MODE: only a receiver in the same mode hears it
    uint64_t address;    // first byte on air in bits 0-7
    unsigned address_bytes;
    BitStream bits;        // after the address: header, payload and CRC, whitened as sent
    uint64_t start;        // cycle of the first preamble bit
    uint64_t address_end;  // cycle after the address's last bit
    uint64_t end;          // cycle after the last bit
    uint64_t bit_cycles;   // cycles per bit
    int tx_power;          // dBm
};

class RadioAir {
public:
    virtual ~RadioAir() = default;
    // The radio `node` starts sending `packet` now.
    virtual void transmit(unsigned node, std::shared_ptr<const AirPacket> packet) = 0;
    // ...and stops before its end (DISABLE or STOP), at `cycle`.
    virtual void cut(unsigned node, const AirPacket& packet, uint64_t cycle) = 0;
};

}  // namespace sim
