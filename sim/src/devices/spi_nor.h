// A JEDEC SPI NOR flash, the Winbond W25Q16JV (2 MiB): read ID, read and
// fast read, page program, 4 KiB sector, 64 KiB block and chip erase,
// write enable and disable, and the status register with its
// write-in-progress (WIP) and write-enable-latch (WEL) bits. A program or
// erase starts as CS goes high and lasts its time, during which only the
// status can be read. The content may live in a file, written as each
// program or erase completes, so it survives the run.
#pragma once

#include "bus/spi_bus.h"
#include "time/scheduled_event.h"

#include <cstdint>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace sim {

class SpiNorError : public std::runtime_error {
    using std::runtime_error::runtime_error;
};

class SpiNor : public SpiTarget {
public:
    static constexpr uint32_t kSize = 2u << 20, kPageSize = 256, kSectorSize = 4096, kBlockSize = 65536;
    static constexpr uint8_t kStatusWip = 1u << 0, kStatusWel = 1u << 1;

    // With `file` empty the content starts erased and is lost at the end of
    // the run; otherwise it is read from the file, which is made (erased)
    // when missing. Throws SpiNorError for a file that cannot be read or
    // written or has another size.
    SpiNor(EventQueue& events, const std::string& file = "");

    void select() override;
    void deselect() override;
    uint8_t exchange(uint8_t mosi) override;

    uint8_t status() const { return status_; }
    const std::vector<uint8_t>& content() const { return content_; }

private:
    void finish(uint64_t cycles, uint32_t start, uint32_t size);
    void save(uint32_t start, uint32_t size);

    ScheduledEvent operation_;
    std::vector<uint8_t> content_;
    std::fstream file_;
    uint8_t status_ = 0;
    // The command since CS went low: its bytes, up to the address and dummy
    // byte, then the data position.
    std::vector<uint8_t> command_;
    uint32_t address_ = 0;
    // A page program's data, applied when CS goes high.
    std::vector<std::pair<uint32_t, uint8_t>> program_;
};

}  // namespace sim
