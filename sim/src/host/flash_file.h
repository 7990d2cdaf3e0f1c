// --flash-file: a chip's flash and UICR kept in a file between runs, so that
// a board boots with what it wrote, as a chip does. The file holds the raw
// bytes of the flash, then those of the UICR. On first use (no file yet) it
// is made from the images; when it exists, its contents are the chip's, but
// for the pages the images program, which they replace as a programmer
// erases and writes the pages an image covers: what the firmware stored
// elsewhere stays.
#pragma once

#include "nrf52/flash_array.h"

#include <string>

namespace sim {

class FlashFile {
public:
    explicit FlashFile(std::string path) : path_(std::move(path)) {}

    // Call once the images are loaded. Throws LoadError for a file that
    // cannot be read or whose size is not that of this chip's flash and UICR.
    void restore(FlashArray& array) const;
    // Writes the contents back; returns an error text, or an empty string.
    std::string save(const FlashArray& array) const;

    const std::string& path() const { return path_; }

private:
    std::string path_;
};

}  // namespace sim
