#include "air/air.h"

#include <algorithm>

namespace sim {

unsigned Air::attach(Radio& radio) {
    radios_.push_back(&radio);
    radio.attach_air(*this, nodes() - 1);
    return nodes() - 1;
}

void Air::set_rssi(unsigned a, unsigned b, int dbm) { rssi_[std::minmax(a, b)] = dbm; }

int Air::rssi(unsigned from, unsigned to) const {
    auto it = rssi_.find(std::minmax(from, to));
    return it == rssi_.end() ? default_rssi_ : it->second;
}

void Air::transmit(unsigned node, std::shared_ptr<const AirPacket> packet) {
    if (on_packet) on_packet(node, *packet);
    for (unsigned to = 0; to < nodes(); ++to)
        if (to != node) radios_[to]->hear(packet, rssi(node, to) + packet->tx_power);
}

void Air::cut(unsigned node, const AirPacket& packet, uint64_t cycle) {
    for (unsigned to = 0; to < nodes(); ++to)
        if (to != node) radios_[to]->cut(packet, cycle);
}

}  // namespace sim
