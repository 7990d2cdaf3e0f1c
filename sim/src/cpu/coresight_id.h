// The peripheral and component ID registers every CoreSight component ends
// with (0xFD0-0xFFC of its 4 KB block), by which a debugger walking the ROM
// table knows what it found. The values of the Cortex-M4's components are
// from memory of ARM's Cortex-M4 Technical Reference Manual; no document in
// ../shared/research/ gives them.
#pragma once

#include <array>
#include <cstdint>

namespace sim {

struct CoreSightIds {
    std::array<uint8_t, 8> pid;  // PID0..PID7
    std::array<uint8_t, 4> cid;  // CID0..CID3
};

// Component classes in CID1: 0x10 a ROM table, 0xE0 a generic IP component.
inline constexpr CoreSightIds kRomTableIds{{0xC4, 0xB4, 0x0B, 0x00, 0x04, 0, 0, 0}, {0x0D, 0x10, 0x05, 0xB1}};
inline constexpr CoreSightIds kScsIds{{0x0C, 0xB0, 0x0B, 0x00, 0x04, 0, 0, 0}, {0x0D, 0xE0, 0x05, 0xB1}};
inline constexpr CoreSightIds kDwtIds{{0x02, 0xB0, 0x3B, 0x00, 0x04, 0, 0, 0}, {0x0D, 0xE0, 0x05, 0xB1}};
inline constexpr CoreSightIds kFpbIds{{0x03, 0xB0, 0x2B, 0x00, 0x04, 0, 0, 0}, {0x0D, 0xE0, 0x05, 0xB1}};
inline constexpr CoreSightIds kItmIds{{0x01, 0xB0, 0x3B, 0x00, 0x04, 0, 0, 0}, {0x0D, 0xE0, 0x05, 0xB1}};

// The ID register at `offset` (word-aligned, within the 4 KB block), or 0.
constexpr uint32_t coresight_id(const CoreSightIds& ids, uint32_t offset) {
    if (offset >= 0xFD0 && offset < 0xFE0) return ids.pid[4 + (offset - 0xFD0) / 4];
    if (offset >= 0xFE0 && offset < 0xFF0) return ids.pid[(offset - 0xFE0) / 4];
    if (offset >= 0xFF0 && offset < 0x1000) return ids.cid[(offset - 0xFF0) / 4];
    return 0;
}

}  // namespace sim
