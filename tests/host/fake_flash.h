/*
 * A host stand-in for periph/flash.h: pages of memory with the chip's rules
 * (a write can only clear bits; words are written one at a time) and power
 * cuts. Each word written and each page erased is one flash operation; a
 * cut at operation N stops before it, in the middle of it or after it (then
 * throws PowerCut). In the middle, a word keeps an arbitrary, seeded part of
 * the bits it was clearing, and an erased page holds arbitrary content.
 */
#ifndef FAKE_FLASH_H
#define FAKE_FLASH_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "periph/flash.h"

struct PowerCut {};

enum class CutPhase { before, during, after };

struct FlashCut {
    uint64_t operation; // counted from 0 since the flash was made
    CutPhase phase;
};

class FakeFlash {
  public:
    // Erased pages; the one instance the flash functions reach.
    explicit FakeFlash(unsigned pages);
    ~FakeFlash();
    FakeFlash(const FakeFlash &) = delete;
    FakeFlash &operator=(const FakeFlash &) = delete;

    uintptr_t base() const
    {
        return uintptr_t(memory_);
    }
    unsigned pages() const
    {
        return unsigned(size_ / FLASH_PAGE_SIZE);
    }
    uint8_t *memory()
    {
        return memory_;
    }
    uint64_t operations() const
    {
        return operations_;
    }
    uint64_t erases() const
    {
        return erases_;
    }
    std::vector<uint64_t> erases_per_page() const
    {
        return page_erases_;
    }

    void cut_at(std::optional<FlashCut> cut)
    {
        cut_ = cut;
    }

    int erase_page(uintptr_t addr);
    int write(uintptr_t addr, const void *data, size_t len);

  private:
    // Applies one operation through `apply(partial)`, honouring the cut.
    template <typename Apply> void operate(Apply apply);

    std::vector<uint8_t> backing_; // one page more than the flash, which starts page-aligned in it
    uint8_t *memory_;
    size_t size_;
    std::optional<FlashCut> cut_;
    uint64_t operations_ = 0, erases_ = 0;
    std::vector<uint64_t> page_erases_;
};

#endif /* FAKE_FLASH_H */
