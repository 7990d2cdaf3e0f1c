// The air between radios on one event queue: every packet a radio sends
// reaches every other attached radio, at the RSSI set for that pair (the
// one default for all unless set) plus the sender's TXPOWER. Which radio
// hears what (frequency, mode, address) and what overlapping packets do to
// each other is the receiving radio's business (nrf52/radio.h).
#pragma once

#include "nrf52/air_packet.h"
#include "nrf52/radio.h"

#include <functional>
#include <map>
#include <utility>
#include <vector>

namespace sim {

class Air : public RadioAir {
public:
    // The air's default RSSI at 0 dBm: a choice of this model, not a
    // measurement; set_rssi sets it per pair.
    static constexpr int kDefaultRssi = -50;

    explicit Air(int default_rssi = kDefaultRssi) : default_rssi_(default_rssi) {}

    // The radio becomes node `nodes()` (from 0) on this air.
    unsigned attach(Radio& radio);
    unsigned nodes() const { return unsigned(radios_.size()); }
    // The RSSI, at 0 dBm sent, between nodes a and b, both ways.
    void set_rssi(unsigned a, unsigned b, int dbm);
    int rssi(unsigned from, unsigned to) const;

    // Every packet sent, as it starts (a capture).
    std::function<void(unsigned node, const AirPacket& packet)> on_packet;

    void transmit(unsigned node, std::shared_ptr<const AirPacket> packet) override;
    void cut(unsigned node, const AirPacket& packet, uint64_t cycle) override;

private:
    int default_rssi_;
    std::vector<Radio*> radios_;
    std::map<std::pair<unsigned, unsigned>, int> rssi_;  // by (lower, higher) node
};

}  // namespace sim
