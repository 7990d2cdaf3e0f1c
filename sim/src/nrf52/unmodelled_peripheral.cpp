// Read-as-zero, write-ignored peripheral slots.
#include "nrf52/unmodelled_peripheral.h"

#include <fmt/core.h>

namespace sim {

const Model kUnmodelledModel{
    "UNMODELLED", "Decoded but not modelled: reads 0, writes ignored", {}, make_model<UnmodelledPeripheral>};

// With an empty register list the base class knows no offset here, so accesses go to the two
// unknown_ handlers below.
UnmodelledPeripheral::UnmodelledPeripheral(const ModelContext& context) : Peripheral(context, {}) {}

void UnmodelledPeripheral::warn(uint32_t offset, const char* access) {
    // Reads and writes share key 0, so the message names only whichever access came first.
    warn_once(0, fmt::format("{} is not modelled: {} at offset {:#05x} (reads 0, writes ignored; further accesses "
                             "not reported)",
                             name(), access, offset));
}

uint32_t UnmodelledPeripheral::unknown_read(uint32_t offset) {
    warn(offset, "read");
    return 0;
}

void UnmodelledPeripheral::unknown_write(uint32_t offset, uint32_t) { warn(offset, "write"); }

}  // namespace sim
