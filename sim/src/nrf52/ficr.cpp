// FICR contents. The device identifier, keys and address are fixed made-up
// values so that runs are reproducible, the serial added to each so that
// the chips of one run are told apart; everything not listed reads as
// unwritten flash.
#include "nrf52/ficr.h"

#include "nrf52/chip.h"
#include "nrf52/read_only_block.h"

namespace sim {

std::map<uint32_t, uint32_t> ficr_contents(const ChipDescription& chip, const ChipRevision& revision, uint32_t serial) {
    using namespace ficr;
    constexpr uint32_t kPageSize = 4096;
    std::map<uint32_t, uint32_t> words = {
        {kCodePageSize, kPageSize},
        {kCodeSize, chip.flash_size / kPageSize},
        {kDeviceId0, 0x7A3C91E5 + serial},
        {kDeviceId1, 0x2B6D04F8},
        {kDeviceAddrType, 1},  // random static address
        {kDeviceAddr0, 0xC1D2E3F4 + serial},
        {kDeviceAddr1, 0xFFFFC5B6},
        {kInfoPart, chip.part},
        {kInfoPackage, chip.package},
        {kInfoRam, chip.ram_size >> 10},      // KiB
        {kInfoFlash, chip.flash_size >> 10},  // KiB
    };
    if (chip.has_revisions) words[kInfoVariant] = revision.variant;
    for (uint32_t i = 0; i < 4; ++i) {
        words[kEr0 + 4 * i] = 0x5E1A0000 + i + (serial << 8);
        words[kIr0 + 4 * i] = 0x1F7B0000 + i + (serial << 8);
    }
    return words;
}

const Model kFicrModel{"FICR",
                       "Factory information configuration registers",
                       {},
                       [](const ModelContext& context) -> std::unique_ptr<Peripheral> {
                           return std::make_unique<ReadOnlyBlock>(
                               context, 0x1000, 0xFFFFFFFF,
                               ficr_contents(context.chip, context.revision, context.serial));
                       }};

}  // namespace sim
