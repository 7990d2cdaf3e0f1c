/*
 * Changes the backing memory of the flash and UICR at once, and keeps in op_ what was changed and
 * over which cycles. Writes and erases pass through begin, which replaces op_, and then record the
 * word or ranges that power_cut needs to spoil the result afterwards. Only the latest operation is
 * held, so a cut tears nothing older.
 */
#include "nrf52/flash_array.h"

#include <fmt/core.h>

#include <cstring>
#include <random>

namespace sim {

FlashArray::FlashArray(Region flash, Region uicr, const WarningSink& warn)
    : flash_(flash), uicr_(uicr), warn_(warn), block_writes_((flash.size + uicr.size) / kBlockSize) {}

FlashArray::Region* FlashArray::region_of(uint32_t addr, uint32_t length) {
    // For an address below the base the unsigned subtraction wraps to a large number, so one
    // comparison rejects both sides. Comparing length with the room left avoids an overflowing
    // addr + length.
    for (Region* r : {&flash_, &uicr_})
        if (addr - r->base < r->size && length <= r->size - (addr - r->base)) return r;
    return nullptr;
}

uint16_t& FlashArray::writes_of(uint32_t addr) {
    // UICR blocks are counted after the flash's: with 512 KiB of flash, the first UICR block has
    // index 1024.
    const uint32_t index = addr - flash_.base < flash_.size ? addr - flash_.base : flash_.size + (addr - uicr_.base);
    return block_writes_[index / kBlockSize];
}

void FlashArray::begin(Kind kind, uint64_t start, uint64_t end) {
    op_ = Operation{kind, start, end, 0, 0, {}};
    if (on_operation) on_operation(start, end);
}

bool FlashArray::write_word(uint32_t addr, uint32_t value, uint64_t start, uint64_t end) {
    Region* r = region_of(addr, 4);
    if (!r) return false;
    uint8_t* p = r->data + (addr - r->base);
    uint32_t old;
    std::memcpy(&old, p, 4);
    const uint32_t now = old & value;
    std::memcpy(p, &now, 4);
    begin(Kind::Word, start, end);
    op_.addr = addr;
    op_.cleared = old & ~value;
    // Testing for equality warns on the 182nd write and stays quiet on the ones right after it.
    if (++writes_of(addr) == kWritesPerBlock + 1 && warn_)
        warn_(
            fmt::format("NVMC: more than {} writes to the {}-byte flash block at {:#010x} since its last erase; "
                        "the chip does not allow it",
                        kWritesPerBlock, kBlockSize, addr & ~(kBlockSize - 1)));
    return true;
}

// Call begin first: it empties op_.pages, to which each call here adds its range, so erase_all
// ends up with two.
void FlashArray::erase(const Region& range) {
    std::memset(range.data, 0xFF, range.size);
    for (uint32_t offset = 0; offset < range.size; offset += kBlockSize) writes_of(range.base + offset) = 0;
    op_.pages.push_back(range);
}

bool FlashArray::erase_page(uint32_t addr, uint64_t start, uint64_t end) {
    if (addr - flash_.base >= flash_.size) return false;
    const uint32_t page = addr & ~(kPageSize - 1);
    begin(Kind::Pages, start, end);
    erase({page, kPageSize, flash_.data + (page - flash_.base)});
    return true;
}

void FlashArray::erase_uicr(uint64_t start, uint64_t end) {
    begin(Kind::Pages, start, end);
    erase(uicr_);
}

void FlashArray::erase_all(uint64_t start, uint64_t end) {
    begin(Kind::Pages, start, end);
    erase(flash_);
    erase(uicr_);
}

std::string FlashArray::power_cut(uint64_t cycle) {
    if (op_.kind == Kind::None || cycle < op_.start || cycle >= op_.end) return {};
    std::mt19937 random(uint32_t(cycle ^ (cycle >> 32)));
    std::string torn;
    if (op_.kind == Kind::Word) {
        const Region* r = region_of(op_.addr, 4);
        uint8_t* p = r->data + (op_.addr - r->base);
        uint32_t word;
        std::memcpy(&word, p, 4);
        // Only bits this write cleared can come back; bits that were 0 before it stay 0.
        word |= op_.cleared & random();  // the bits not yet cleared
        std::memcpy(p, &word, 4);
        torn = fmt::format("the word write at {:#010x} (left {:#010x})", op_.addr, word);
    } else {
        for (const Region& range : op_.pages) {
            for (uint32_t offset = 0; offset < range.size; offset += 4) {
                const uint32_t word = random();
                std::memcpy(range.data + offset, &word, 4);
            }
            torn += fmt::format("{}the erase of {:#010x}-{:#010x}", torn.empty() ? "" : ", ", range.base,
                                range.base + range.size);
        }
        torn += " (left arbitrary)";
    }
    // Forgetting the operation keeps a second cut from tearing it again, and busy_until then
    // returns 0.
    op_ = Operation{};
    return torn;
}

}  // namespace sim
