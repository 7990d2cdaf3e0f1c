// The air between radios: every packet a radio sends reaches every other
// attached radio, at the RSSI set for that pair (the one default for all
// unless set) plus the sender's TXPOWER, unless a loss rate drops it for
// that receiver. Which radio hears what (frequency, mode, address) and what
// overlapping packets do to each other is the receiving radio's business
// (nrf52/radio.h).
//
// Radios on one event queue are told at once. Radios on boards of their
// own, each with its queue, run in turns (air/board_group.h): the air then
// holds what is sent in a turn and tells it at the turn's end (deliver()),
// in the order it happened, which every receiver is still in time for.
#pragma once

#include "nrf52/air_packet.h"
#include "nrf52/radio.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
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
    int default_rssi() const { return default_rssi_; }
    void set_default_rssi(int dbm) { default_rssi_ = dbm; }
    // Each receiver misses each packet with probability `rate` (0-1), drawn
    // from a generator seeded with `seed` in the order packets are told:
    // the same seed, the same losses. A packet missed is not heard at all.
    void set_loss(double rate, uint64_t seed);

    // Packets sent are held until deliver() from now on.
    void hold_until_delivered() { holding_ = true; }
    // Tells every held packet (and cut) to the other radios, by time.
    void deliver();

    // Every packet sent, as it is told (a capture).
    std::function<void(unsigned node, const AirPacket& packet)> on_packet;

    void transmit(unsigned node, std::shared_ptr<const AirPacket> packet) override;
    void cut(unsigned node, const AirPacket& packet, uint64_t cycle) override;

private:
    // A packet sent, or (with `cut_at`) its end cut short.
    struct Held {
        uint64_t at;
        unsigned node;
        std::shared_ptr<const AirPacket> packet;
        std::optional<uint64_t> cut_at;
    };
    void tell(const Held& held);
    bool lost();

    int default_rssi_;
    std::vector<Radio*> radios_;
    std::map<std::pair<unsigned, unsigned>, int> rssi_;  // by (lower, higher) node
    double loss_ = 0;
    std::mt19937_64 loss_draws_;
    bool holding_ = false;
    std::vector<Held> held_;
    // Packets told and not yet over, which a cut may still name: their
    // senders let go of them when they stop.
    std::vector<std::shared_ptr<const AirPacket>> on_air_;
};

}  // namespace sim
