/*
 * Simulates page flash in memory and can cut the power at a chosen operation. The C functions at
 * the end forward to the one live FakeFlash, so it must exist before they are called. Erasing and
 * writing check their range, then pass each page or word to operate(), which numbers it and
 * applies it whole, in part or not at all.
 */
#include "fake_flash.h"

#include <cerrno>
#include <cstring>
#include <random>
#include <stdexcept>

namespace {
FakeFlash *instance = nullptr;
}

FakeFlash::FakeFlash(unsigned pages)
    : backing_(size_t(pages + 1) * FLASH_PAGE_SIZE, 0xFF),
      memory_(backing_.data() + (-uintptr_t(backing_.data()) % FLASH_PAGE_SIZE)),
      size_(size_t(pages) * FLASH_PAGE_SIZE), page_erases_(pages)
{
    if (instance != nullptr) {
        throw std::logic_error("one FakeFlash at a time");
    }
    instance = this;
}

FakeFlash::~FakeFlash()
{
    instance = nullptr;
}

template <typename Apply> void FakeFlash::operate(Apply apply)
{
    // The number is used up even when the cut throws, so the same cut cannot strike twice.
    const uint64_t n = operations_++;
    if (!cut_ || cut_->operation != n) {
        apply(nullptr);
        return;
    }
    // Seeded with the operation number, so a repeated run leaves the same damage.
    std::mt19937 partial{uint32_t(n)};
    if (cut_->phase == CutPhase::during) {
        apply(&partial);
    }
    else if (cut_->phase == CutPhase::after) {
        apply(nullptr);
    }
    throw PowerCut{};
}

int FakeFlash::erase_page(uintptr_t addr)
{
    const uintptr_t offset = addr - base();
    if (offset % FLASH_PAGE_SIZE != 0 || offset >= size_) {
        return -EINVAL;
    }
    operate([&](std::mt19937 *partial) {
        for (size_t i = 0; i < FLASH_PAGE_SIZE; ++i) {
            memory_[offset + i] = partial ? uint8_t((*partial)()) : 0xFF;
        }
        ++erases_;
        ++page_erases_[offset / FLASH_PAGE_SIZE];
    });
    return 0;
}

int FakeFlash::write(uintptr_t addr, const void *data, size_t len)
{
    const uintptr_t offset = addr - base();
    if (offset % FLASH_WORD_SIZE != 0 || len % FLASH_WORD_SIZE != 0 || offset > size_ ||
        len > size_ - offset) {
        return -EINVAL;
    }
    const auto *bytes = static_cast<const uint8_t *>(data);
    for (size_t i = 0; i < len; i += FLASH_WORD_SIZE) {
        operate([&](std::mt19937 *partial) {
            uint32_t old, word;
            std::memcpy(&old, &memory_[offset + i], 4);
            std::memcpy(&word, bytes + i, 4);
            // Bits that go from 1 to 0: old 1100 and new 1010 give 0100, and the word becomes
            // 1000. A cut midway leaves 1100 or 1000.
            const uint32_t clearing = old & ~word;
            word = old & ~(partial ? clearing & uint32_t((*partial)()) : clearing);
            std::memcpy(&memory_[offset + i], &word, 4);
        });
    }
    return 0;
}

extern "C" int flash_erase_page(uintptr_t addr)
{
    return instance->erase_page(addr);
}

extern "C" int flash_write(uintptr_t addr, const void *data, size_t len)
{
    return instance->write(addr, data, len);
}
