// FICR contents. The device identifier, keys and address are fixed made-up
// values so that runs are reproducible; everything not listed reads as
// unwritten flash.
#include "nrf52/ficr.h"

#include "nrf52/read_only_block.h"

namespace sim {

std::map<uint32_t, uint32_t> ficr_contents(const ChipRevision& revision) {
    using namespace ficr;
    std::map<uint32_t, uint32_t> words = {
        {kCodePageSize, 4096},
        {kCodeSize, 128},  // pages: 512 KiB
        {kDeviceId0, 0x7A3C91E5},
        {kDeviceId1, 0x2B6D04F8},
        {kDeviceAddrType, 1},  // random static address
        {kDeviceAddr0, 0xC1D2E3F4},
        {kDeviceAddr1, 0xFFFFC5B6},
        {kInfoPart, 0x52832},
        {kInfoVariant, revision.variant},
        {kInfoPackage, 0x2000},  // QF (QFN48)
        {kInfoRam, 64},          // KiB
        {kInfoFlash, 512},       // KiB
    };
    for (uint32_t i = 0; i < 4; ++i) {
        words[kEr0 + 4 * i] = 0x5E1A0000 + i;
        words[kIr0 + 4 * i] = 0x1F7B0000 + i;
    }
    return words;
}

const Model kFicrModel{"FICR", "Factory information configuration registers", {},
                       [](const ModelContext& context) -> std::unique_ptr<Peripheral> {
                           return std::make_unique<ReadOnlyBlock>(context, 0x1000, 0xFFFFFFFF,
                                                                  ficr_contents(context.revision));
                       }};

}  // namespace sim
