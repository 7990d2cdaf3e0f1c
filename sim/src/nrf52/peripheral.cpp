// Shared register-access rules of the nRF52832 peripheral models.
#include "nrf52/peripheral.h"

#include "bus/byte_lanes.h"

#include <fmt/core.h>

namespace sim {

// Only a reference to the sink is stored, so a sink assigned after construction is still used.
Peripheral::Peripheral(std::string name, uint32_t size, const WarningSink& warn)
    : Device(std::move(name), size), warn_(warn) {}

// With size a power of two, size - 1 masks the bits that must be zero: a word at offset 6 gives 6
// & 3 = 2 and fails, a halfword there passes. On failure value is left untouched.
bool Peripheral::read(uint32_t offset, unsigned size, uint32_t& value) {
    if ((offset & (size - 1)) != 0) return false;  // size is 1, 2 or 4
    value = byte_lanes::extract(read_register(offset & ~3u), offset, size);
    return true;
}

bool Peripheral::write(uint32_t offset, unsigned size, uint32_t value) {
    if ((offset & (size - 1)) != 0) return false;  // size is 1, 2 or 4
    write_register(offset & ~3u, byte_lanes::place(value, offset, size));
    return true;
}

// Reads and writes share the offset as their key, so whichever comes first is the only one
// reported for that register.
uint32_t Peripheral::unmodelled_read(uint32_t offset) {
    warn_once(offset, fmt::format("{}: read of unmodelled register at offset {:#05x} returns 0", name(), offset));
    return 0;
}

void Peripheral::unmodelled_write(uint32_t offset, uint32_t value) {
    warn_once(offset, fmt::format("{}: write of {:#010x} to unmodelled register at offset {:#05x} ignored",
                                  name(), value, offset));
}

// The key is recorded even when no sink is set, so a sink attached later does not hear of that
// register.
void Peripheral::warn_once(uint32_t key, const std::string& text) {
    if (!warned_.insert(key).second) return;
    if (warn_) warn_(text);
}

}  // namespace sim
