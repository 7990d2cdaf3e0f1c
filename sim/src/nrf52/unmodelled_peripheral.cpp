// Read-as-zero, write-ignored peripheral slots.
#include "nrf52/unmodelled_peripheral.h"

#include <fmt/core.h>

namespace sim {

UnmodelledPeripheral::UnmodelledPeripheral(std::string name, const WarningSink& warn)
    : Peripheral(std::move(name), 0x1000, warn) {}

// All accesses share key 0, so reads and writes together give one warning, which names only the
// first offset touched.
void UnmodelledPeripheral::warn(uint32_t offset, const char* access) {
    warn_once(0, fmt::format("{} is not modelled: {} at offset {:#05x} (reads 0, writes ignored; further accesses "
                             "not reported)",
                             name(), access, offset));
}

// Warns before returning 0, so the log shows why firmware saw a zero.
uint32_t UnmodelledPeripheral::read_register(uint32_t offset) {
    warn(offset, "read");
    return 0;
}

void UnmodelledPeripheral::write_register(uint32_t offset, uint32_t) { warn(offset, "write"); }

}  // namespace sim
