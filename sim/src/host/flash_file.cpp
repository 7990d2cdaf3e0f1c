/*
 * Carries flash and UICR contents between runs in one raw file. restore has to run after the
 * images are loaded and before the firmware starts, since it takes a page still entirely 0xFF as
 * one no image wrote and fills it from the file. save writes the full array back.
 */
#include "host/flash_file.h"

#include "host/loader.h"

#include <fmt/core.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace sim {

namespace {

// A page the images wrote into holds something but ones.
bool programmed(const uint8_t* page, uint32_t size) {
    return std::any_of(page, page + size, [](uint8_t byte) { return byte != 0xFF; });
}

}  // namespace

void FlashFile::restore(FlashArray& array) const {
    std::ifstream in(path_, std::ios::binary);
    if (!in) {
        if (errno == ENOENT) return;  // made from the images when saved
        throw LoadError(fmt::format("--flash-file: cannot read {}: {}", path_, std::strerror(errno)));
    }
    std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const FlashArray::Region& flash = array.flash();
    const FlashArray::Region& uicr = array.uicr();
    // Checked before the array is touched, so a mismatch changes nothing and the copies below stay
    // within bytes. The size_t cast keeps the sum from wrapping at 32 bits.
    if (bytes.size() != size_t(flash.size) + uicr.size)
        throw LoadError(
            fmt::format("--flash-file: {} holds {} bytes, not the {} of this chip's flash and UICR "
                        "(another chip's file?)",
                        path_, bytes.size(), size_t(flash.size) + uicr.size));
    // Pages are kept or replaced whole: if an image wrote 8 bytes in a page, its 0xFF rest stays
    // too. This relies on flash.size being a multiple of the page size.
    for (uint32_t offset = 0; offset < flash.size; offset += FlashArray::kPageSize)
        if (!programmed(flash.data + offset, FlashArray::kPageSize))
            std::memcpy(flash.data + offset, bytes.data() + offset, FlashArray::kPageSize);
    if (!programmed(uicr.data, uicr.size)) std::memcpy(uicr.data, bytes.data() + flash.size, uicr.size);
}

std::string FlashFile::save(const FlashArray& array) const {
    // Written beside the file and renamed over it, so that a host crash
    // mid-write leaves the last complete contents.
    const std::string temporary = path_ + ".new";
    std::FILE* out = std::fopen(temporary.c_str(), "wb");
    if (!out) return fmt::format("cannot write {}: {}", temporary, std::strerror(errno));
    const FlashArray::Region& flash = array.flash();
    const FlashArray::Region& uicr = array.uicr();
    const bool written = std::fwrite(flash.data, 1, flash.size, out) == flash.size &&
                         std::fwrite(uicr.data, 1, uicr.size, out) == uicr.size;
    // fclose comes first in the condition so that the file is closed after a failed write too; it
    // also reports buffered bytes that could not be written.
    if (std::fclose(out) != 0 || !written) {
        std::remove(temporary.c_str());
        return fmt::format("cannot write {}: {}", temporary, std::strerror(errno));
    }
    if (std::rename(temporary.c_str(), path_.c_str()) != 0)
        return fmt::format("cannot replace {}: {}", path_, std::strerror(errno));
    return {};
}

}  // namespace sim
