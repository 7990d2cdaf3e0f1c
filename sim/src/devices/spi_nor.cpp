// W25Q16JV. The command codes are the research notes' (6.2). What the notes
// do not give is taken from the part's datasheet as recalled, unconfirmed
// here: the JEDEC ID EF 40 15; a page program wrapping within its 256-byte
// page; a program or erase ignored without WEL and clearing WEL when done;
// the typical times below. Reads wrap at the end of the array. Status
// register 2 reads 0 and WRSR is accepted but protection is not modelled.
#include "devices/spi_nor.h"

#include "nrf52/core_clock.h"

#include <fmt/core.h>

#include <filesystem>

namespace sim {

namespace {

constexpr uint8_t kWriteStatus = 0x01, kPageProgram = 0x02, kRead = 0x03, kWriteDisable = 0x04, kReadStatus = 0x05,
                  kWriteEnable = 0x06, kFastRead = 0x0B, kSectorErase = 0x20, kReadStatus2 = 0x35, kJedecId = 0x9F,
                  kChipErase = 0xC7, kChipErase2 = 0x60, kBlockErase = 0xD8;
constexpr uint8_t kJedec[] = {0xEF, 0x40, 0x15};
// Typical times (recalled, see above).
constexpr uint64_t kPageProgramCycles = kCoreClock.cycles_from_us(400);
constexpr uint64_t kSectorEraseCycles = kCoreClock.cycles_from_ms(45);
constexpr uint64_t kBlockEraseCycles = kCoreClock.cycles_from_ms(150);
constexpr uint64_t kChipEraseCycles = kCoreClock.cycles_from_ms(5000);
constexpr uint64_t kWriteStatusCycles = kCoreClock.cycles_from_ms(10);

}  // namespace

SpiNor::SpiNor(EventQueue& events, const std::string& file) : operation_(events), content_(kSize, 0xFF) {
    if (file.empty()) return;
    std::error_code error;
    if (!std::filesystem::exists(file, error)) {
        std::ofstream made(file, std::ios::binary);
        made.write(reinterpret_cast<const char*>(content_.data()), content_.size());
        if (!made) throw SpiNorError(fmt::format("{}: cannot be made", file));
    } else if (std::filesystem::file_size(file, error) != kSize) {
        throw SpiNorError(fmt::format("{}: not a {}-byte flash image", file, kSize));
    }
    file_.open(file, std::ios::binary | std::ios::in | std::ios::out);
    if (!file_.read(reinterpret_cast<char*>(content_.data()), content_.size()))
        throw SpiNorError(fmt::format("{}: cannot be read", file));
}

void SpiNor::select() {
    command_.clear();
    program_.clear();
}

uint8_t SpiNor::exchange(uint8_t mosi) {
    command_.push_back(mosi);
    const uint8_t code = command_[0];
    const std::size_t n = command_.size();
    if (code == kReadStatus) return n > 1 ? status_ : 0xFF;
    if (code == kReadStatus2) return n > 1 ? 0x00 : 0xFF;
    if (status_ & kStatusWip) return 0xFF;  // busy: nothing else is heard
    switch (code) {
    case kJedecId: return n >= 2 && n <= 4 ? kJedec[n - 2] : 0xFF;
    case kRead:
    case kFastRead: {
        const std::size_t data_from = code == kRead ? 5 : 6;  // the code, 3 address bytes, FAST's dummy
        if (n < data_from) return 0xFF;
        if (n == data_from) address_ = (uint32_t(command_[1]) << 16 | command_[2] << 8 | command_[3]) % kSize;
        const uint8_t byte = content_[address_];
        address_ = (address_ + 1) % kSize;
        return byte;
    }
    case kPageProgram:
        if (n == 4) address_ = (uint32_t(command_[1]) << 16 | command_[2] << 8 | command_[3]) % kSize;
        if (n > 4) {
            program_.emplace_back(address_, mosi);
            address_ = (address_ & ~(kPageSize - 1)) | ((address_ + 1) & (kPageSize - 1));
        }
        return 0xFF;
    default: return 0xFF;
    }
}

// CS high: the command ends; WREN, WRDI, a program or an erase takes effect
// only if it ended at a byte boundary with the bytes it needs.
void SpiNor::deselect() {
    if (command_.empty() || (status_ & kStatusWip)) return;
    const uint8_t code = command_[0];
    const std::size_t n = command_.size();
    const uint32_t address = n >= 4 ? (uint32_t(command_[1]) << 16 | command_[2] << 8 | command_[3]) % kSize : 0;
    const bool enabled = status_ & kStatusWel;
    switch (code) {
    case kWriteEnable:
        if (n == 1) status_ |= kStatusWel;
        return;
    case kWriteDisable:
        if (n == 1) status_ &= uint8_t(~kStatusWel);
        return;
    case kWriteStatus:
        if (enabled && n >= 2) finish(kWriteStatusCycles, 0, 0);
        return;
    case kPageProgram: {
        if (!enabled || n < 5) return;
        // The last write to a byte is what the part keeps of a page that
        // wrapped; programming only clears bits.
        const uint32_t page = address & ~(kPageSize - 1);
        for (const auto& [at, byte] : program_) content_[at] &= byte;
        return finish(kPageProgramCycles, page, kPageSize);
    }
    case kSectorErase:
    case kBlockErase: {
        if (!enabled || n != 4) return;
        const uint32_t size = code == kSectorErase ? kSectorSize : kBlockSize;
        const uint32_t start = address & ~(size - 1);
        std::fill_n(content_.begin() + start, size, 0xFF);
        return finish(code == kSectorErase ? kSectorEraseCycles : kBlockEraseCycles, start, size);
    }
    case kChipErase:
    case kChipErase2:
        if (!enabled || n != 1) return;
        std::fill(content_.begin(), content_.end(), 0xFF);
        return finish(kChipEraseCycles, 0, kSize);
    }
}

// The content changes at once (nothing can read it while WIP is set); WIP
// and WEL clear when the time is up, and the file then takes the change.
void SpiNor::finish(uint64_t cycles, uint32_t start, uint32_t size) {
    status_ |= kStatusWip;
    operation_.schedule_in(cycles, [this, start, size] {
        status_ &= uint8_t(~(kStatusWip | kStatusWel));
        save(start, size);
    });
}

void SpiNor::save(uint32_t start, uint32_t size) {
    if (!file_.is_open() || size == 0) return;
    file_.clear();
    file_.seekp(start);
    file_.write(reinterpret_cast<const char*>(content_.data() + start), size);
    file_.flush();
}

}  // namespace sim
