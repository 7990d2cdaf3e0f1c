#include "cpu/rom_table.h"

namespace sim {

namespace {
constexpr uint32_t kMemType = 0xFCC, kMemTypeSysMem = 1;
}

std::vector<uint32_t> rom_table::entries() {
    std::vector<uint32_t> words = {0xFFF0F003, 0xFFF02003, 0xFFF03003, 0xFFF01003, 0xFFF41002, 0xFFF42002, 0};
    words.resize(kMemType / 4 + 1, 0);
    words[kMemType / 4] = kMemTypeSysMem;
    return words;
}

bool CoreSightBlock::read(uint32_t offset, unsigned size, uint32_t& value) {
    if (size != 4 || (offset & 3)) return false;
    const uint32_t id = coresight_id(ids_, offset);
    value = id ? id : offset / 4 < words_.size() ? words_[offset / 4] : 0;
    return true;
}

bool CoreSightBlock::write(uint32_t offset, unsigned size, uint32_t) {
    return size == 4 && !(offset & 3);  // read-only: writes are ignored
}

}  // namespace sim
