// The flash and the UICR as the NVMC changes them. A word write can only
// clear bits (the new word is ANDed in); an erase sets a page to all ones.
// Each operation takes effect at once but lasts until its end cycle: a
// power cut before then leaves its word or pages in a state the chip does
// not guarantee (storage-buses-facts.md found no statement on it), modelled
// as arbitrary content seeded by the cut's cycle: a cut word keeps a random
// part of the bits it was clearing, a cut erase leaves random words. The
// chip allows a limited number of writes to one block between erases; the
// first write past it is warned of, once per block and erase.
#pragma once

#include "nrf52/peripheral.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace sim {

class FlashArray {
public:
    // Page size of the nRF52832 (storage-buses-facts.md: 4096 B pages).
    static constexpr uint32_t kPageSize = 4096;
    // nWRITE,BLOCK: 181 writes to a 512-byte block between erases, a user's
    // quote of PS v1.1 section 11.1 (storage-buses-facts.md, [DZ-15798]).
    static constexpr uint32_t kBlockSize = 512, kWritesPerBlock = 181;

    // A region of backed memory at a chip address; the array does not own it.
    struct Region {
        uint32_t base;
        uint32_t size;  // a multiple of kBlockSize
        uint8_t* data;
    };

    // `warn` must outlive the array; it may be empty.
    FlashArray(Region flash, Region uicr, const WarningSink& warn);

    // Each returns false, changing nothing, for an address outside its
    // region(s); the operation lasts [start, end).
    bool write_word(uint32_t addr, uint32_t value, uint64_t start, uint64_t end);  // addr word-aligned
    bool erase_page(uint32_t addr, uint64_t start, uint64_t end);                  // the flash page holding addr
    void erase_uicr(uint64_t start, uint64_t end);
    void erase_all(uint64_t start, uint64_t end);  // every flash page and the UICR

    // Called as each write or erase begins, with the cycles it lasts over
    // (the power-cut sweep places its cuts by them); may be empty.
    std::function<void(uint64_t start, uint64_t end)> on_operation;

    // The cycle the last operation ends at (0 before any).
    uint64_t busy_until() const { return op_.end; }
    // Power goes at `cycle`: the operation under way then is left torn.
    // Returns a description of what was torn, or an empty string.
    std::string power_cut(uint64_t cycle);

    const Region& flash() const { return flash_; }
    const Region& uicr() const { return uicr_; }

private:
    enum class Kind : uint8_t { None, Word, Pages };
    // The last operation: a word (its address and the bits it cleared) or
    // a list of page ranges erased.
    struct Operation {
        Kind kind = Kind::None;
        uint64_t start = 0, end = 0;
        uint32_t addr = 0, cleared = 0;
        std::vector<Region> pages;
    };

    Region* region_of(uint32_t addr, uint32_t length);
    void begin(Kind kind, uint64_t start, uint64_t end);
    void erase(const Region& range);  // a range inside flash_ or uicr_
    uint16_t& writes_of(uint32_t addr);

    Region flash_, uicr_;
    const WarningSink& warn_;
    Operation op_;
    // Writes per block since its last erase: flash blocks, then the UICR's.
    std::vector<uint16_t> block_writes_;
};

}  // namespace sim
