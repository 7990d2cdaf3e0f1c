/*
 * Passes each radio's packets and early cut-offs to the other attached radios, applying the pair's
 * signal strength and a random loss draw. Unless holding is on, transmit and cut tell the
 * receivers at once. With holding on, both queue entries, which deliver sorts by time and tells.
 * Packets told that way are remembered so a later cut can still find them.
 */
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

void Air::set_loss(double rate, uint64_t seed) {
    loss_ = rate;
    loss_draws_.seed(seed);
}

// A draw in [0, 1) from the generator's top 53 bits, the same on every host.
bool Air::lost() { return loss_ > 0 && double(loss_draws_() >> 11) * 0x1.0p-53 < loss_; }

void Air::transmit(unsigned node, std::shared_ptr<const AirPacket> packet) {
    // Braced initialisers run left to right, so the start time is read before the packet pointer
    // is moved away.
    Held held{packet->start, node, std::move(packet), std::nullopt};
    if (holding_) return held_.push_back(std::move(held));
    tell(held);
}

void Air::cut(unsigned node, const AirPacket& packet, uint64_t cycle) {
    if (!holding_) {
        for (unsigned to = 0; to < nodes(); ++to)
            if (to != node) radios_[to]->cut(packet, cycle);
        return;
    }
    auto named = [&](const auto& p) { return p.get() == &packet; };
    auto held = std::find_if(held_.begin(), held_.end(), [&](const Held& h) { return named(h.packet); });
    // A packet still queued shares its pointer with the cut; one told earlier is looked up in
    // on_air_, and a cut matching neither is dropped.
    if (held != held_.end()) return held_.push_back({cycle, node, held->packet, cycle});
    auto told = std::find_if(on_air_.begin(), on_air_.end(), named);
    if (told != on_air_.end()) held_.push_back({cycle, node, *told, cycle});
}

void Air::tell(const Held& held) {
    if (held.cut_at) {
        // Losses are not remembered, so a cut also goes to radios that missed the packet.
        for (unsigned to = 0; to < nodes(); ++to)
            if (to != held.node) radios_[to]->cut(*held.packet, *held.cut_at);
        return;
    }
    if (on_packet) on_packet(held.node, *held.packet);
    for (unsigned to = 0; to < nodes(); ++to)
        if (to != held.node && !lost()) radios_[to]->hear(held.packet, rssi(held.node, to) + held.packet->tx_power);
}

void Air::deliver() {
    // Sent in board order within the turn; told in time order, a board's
    // own packet before its cut at the same cycle.
    std::stable_sort(held_.begin(), held_.end(), [](const Held& a, const Held& b) { return a.at < b.at; });
    if (held_.empty()) return;
    const uint64_t last = held_.back().at;
    // With a last held time of 1000, a packet ending at 1000 is forgotten and one ending at 1001
    // stays.
    std::erase_if(on_air_, [last](const auto& p) { return p->end <= last; });
    for (const Held& held : held_) {
        tell(held);
        if (!held.cut_at) on_air_.push_back(held.packet);
    }
    held_.clear();
}

}  // namespace sim
