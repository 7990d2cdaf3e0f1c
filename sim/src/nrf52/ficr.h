// The factory information of a chip (its part, package and memory sizes
// from its table) of the selected revision, as the words the FICR block
// holds.
#pragma once

#include "nrf52/chip_revision.h"
#include "nrf52/model.h"

#include <cstdint>
#include <map>

namespace sim {

namespace ficr {
constexpr uint32_t kCodePageSize = 0x010, kCodeSize = 0x014, kDeviceId0 = 0x060, kDeviceId1 = 0x064, kEr0 = 0x080,
                   kIr0 = 0x090, kDeviceAddrType = 0x0A0, kDeviceAddr0 = 0x0A4, kDeviceAddr1 = 0x0A8, kInfoPart = 0x100,
                   kInfoVariant = 0x104, kInfoPackage = 0x108, kInfoRam = 0x10C, kInfoFlash = 0x110;
}

struct ChipDescription;

// `revision` is ignored for a chip with no revisions modelled; `serial`
// tells one chip of a run from another (ModelContext::serial).
std::map<uint32_t, uint32_t> ficr_contents(const ChipDescription& chip, const ChipRevision& revision,
                                           uint32_t serial = 0);

extern const Model kFicrModel;

}  // namespace sim
