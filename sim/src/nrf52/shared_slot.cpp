// One slot, several register sets: the selected one's.
#include "nrf52/shared_slot.h"

namespace sim {

// The slot takes its name and size from the first member; at() throws on an empty list. The base
// is built before members_, so the list is read before it is moved. The members are not owned and
// must outlive the slot.
SharedSlot::SharedSlot(std::vector<Peripheral*> members)
    : Device(members.at(0)->name(), members.at(0)->size()), members_(std::move(members)) {
    for (Peripheral* member : members_) {
        auto* line = dynamic_cast<SerialLine*>(member);
        if (!line) continue;
        // Looks up the slot's handler at each byte, so it may be set after construction. Capturing
        // `this` ties the slot to its address.
        line->on_transmit = [this](uint8_t byte) {
            if (on_transmit) on_transmit(byte);
        };
        line->on_receiver_started = [this] {
            if (on_receiver_started) on_receiver_started();
        };
    }
}

Peripheral& SharedSlot::selected() const {
    for (Peripheral* member : members_)
        if (member->selected()) return *member;
    // The first member stands in when none is selected, so callers get a valid reference and must
    // ask selected() to tell the two cases apart.
    return *members_.front();
}

SerialLine* SharedSlot::selected_line() const { return dynamic_cast<SerialLine*>(&selected()); }

// With none selected, a register from 0x500 on that the first member lacks
// is another's (SPIM0's PSEL.MISO while TWIM0 answers at reset).
Peripheral& SharedSlot::answering(uint32_t offset) const {
    Peripheral& target = selected();
    if (offset < kSharedFrom || target.decodes(offset) || target.selected()) return target;
    for (Peripheral* member : members_)
        if (member->decodes(offset)) return *member;
    return target;
}

bool SharedSlot::read(uint32_t offset, unsigned size, uint32_t& value) {
    return answering(offset).read(offset, size, value);
}

bool SharedSlot::peek(uint32_t offset, unsigned size, uint32_t& value) {
    return answering(offset).peek(offset, size, value);
}

bool SharedSlot::write(uint32_t offset, unsigned size, uint32_t value) {
    // Picked before any member is written, as a write to ENABLE can change the selection. The
    // other members' results are dropped; only the target's is returned.
    Peripheral& target = selected();
    if (offset >= kSharedFrom)
        for (Peripheral* member : members_)
            if (member != &target && member->decodes(offset)) member->write(offset, size, value);
    return target.write(offset, size, value);
}

void SharedSlot::reset() {
    for (Peripheral* member : members_) member->reset();
}

bool SharedSlot::contains(const Peripheral* member) const {
    for (const Peripheral* m : members_)
        if (m == member) return true;
    return false;
}

void SharedSlot::receive(uint8_t byte) {
    // The byte is dropped if the selected member is no serial line.
    if (SerialLine* line = selected_line()) line->receive(byte);
}

bool SharedSlot::receiving() const {
    const SerialLine* line = selected_line();
    return line && line->receiving();
}

std::optional<uint64_t> SharedSlot::frame_cycles() const {
    const SerialLine* line = selected_line();
    return line ? line->frame_cycles() : std::nullopt;
}

}  // namespace sim
