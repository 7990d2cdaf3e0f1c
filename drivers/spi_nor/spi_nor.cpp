/*
 * SPI NOR in mode 0, MSB first, with 3-byte addresses: the command codes of
 * research/storage-buses-facts.md, 6.2. The busy limits below are generous
 * bounds of this driver's choosing (the datasheet's maximum times are not
 * in the research notes); the status is polled with a sleep between reads.
 */
#include <cerrno>
#include <cstddef>
#include <cstdint>

#include "spi_nor.h"
#include "timer.h"

namespace {

// Identifies, reads, programs and erases a flash chip over SPI, returning 0 on success. Every
// exchange passes through command(), which holds the bus for one selection of the chip. Programs
// and erases go through write_command(), which enables writing, sends the command and polls until
// the chip is idle, with the bus released between these steps. spi_nor_init() must succeed first,
// since it stores the bus settings and the size that the range checks use.
constexpr uint8_t cmd_page_program = 0x02, cmd_read_status = 0x05, cmd_write_enable = 0x06,
                  cmd_fast_read = 0x0B, cmd_sector_erase = 0x20, cmd_jedec_id = 0x9F,
                  cmd_chip_erase = 0xC7;
constexpr uint8_t status_wip = 1u << 0, status_wel = 1u << 1;

// poll_us is the sleep between status reads, limit_us the whole wait: a sector erase is polled
// every 1 ms for up to 1 s.
struct busy_limit {
    uint64_t poll_us, limit_us;
};
constexpr busy_limit program_busy = {100, 10000};
constexpr busy_limit sector_busy = {1000, 1000000};
constexpr busy_limit chip_busy = {100000, 100000000};

/* One command: `head` (the code, an address, dummy bytes) then `len` bytes
 * out of `out` or into `in`, with the chip selected around it. */
int command(const spi_nor_t *dev, const uint8_t *head, size_t head_len, const void *out, void *in,
            size_t len)
{
    int result = spi_acquire(dev->bus, dev->cs, SPI_MODE_0, dev->clk, 0);
    // Nothing to release here: only a successful acquire is paired with spi_release().
    if (result != 0) {
        return result;
    }
    result = spi_transfer(dev->bus, head, nullptr, head_len);
    // Both transfers share one selection, because deselecting the chip would end the command. With
    // len 0 the head is the whole command.
    if (result == 0 && len > 0) {
        result = spi_transfer(dev->bus, out, in, len);
    }
    spi_release(dev->bus);
    return result;
}

int read_status(const spi_nor_t *dev, uint8_t *status)
{
    return command(dev, &cmd_read_status, 1, nullptr, status, 1);
}

int write_enable(const spi_nor_t *dev)
{
    int result = command(dev, &cmd_write_enable, 1, nullptr, nullptr, 0);
    uint8_t status = 0;
    if (result == 0) {
        result = read_status(dev, &status);
    }
    // The latch is read back, so a chip that ignored the enable gives -EIO before any program or
    // erase is sent.
    return result != 0 ? result : (status & status_wel) ? 0 : -EIO;
}

int wait_ready(const spi_nor_t *dev, const busy_limit &busy)
{
    const uint64_t until = timer_now_us() + busy.limit_us;
    for (;;) {
        uint8_t status = 0;
        const int result = read_status(dev, &status);
        if (result != 0) {
            return result;
        }
        if ((status & status_wip) == 0) {
            return 0;
        }
        // Checked after the status read, so a thread that wakes late still reads once more before
        // giving up.
        if (timer_now_us() >= until) {
            return -ETIMEDOUT;
        }
        timer_sleep(busy.poll_us);
    }
}

/* A command with an address, written after a write enable, then waited for. */
int write_command(const spi_nor_t *dev, uint8_t code, uint32_t addr, const void *data, size_t len,
                  const busy_limit &busy)
{
    int result = write_enable(dev);
    if (result != 0) {
        return result;
    }
    // Address bytes go most significant first: 0x012345 is sent as 01 23 45.
    const uint8_t head[] = {code, static_cast<uint8_t>(addr >> 16), static_cast<uint8_t>(addr >> 8),
                            static_cast<uint8_t>(addr)};
    // Chip erase takes no address, so only the code byte is sent.
    result = command(dev, head, code == cmd_chip_erase ? 1 : sizeof(head), data, nullptr, len);
    return result != 0 ? result : wait_ready(dev, busy);
}

bool in_range(const spi_nor_t *dev, uint32_t addr, size_t len)
{
    // Testing addr first keeps size - addr from wrapping, and addr + len, which could overflow, is
    // never formed. An empty range at the very end passes.
    return dev != nullptr && addr <= dev->size && len <= dev->size - addr;
}

}

extern "C" {

int spi_nor_init(spi_nor_t *dev, spi_t bus, unsigned cs, spi_clk_t clk)
{
    if (dev == nullptr) {
        return -EINVAL;
    }
    dev->bus = bus;
    dev->cs = cs;
    dev->clk = clk;
    int result = spi_init_cs(bus, cs);
    if (result == 0) {
        result = command(dev, &cmd_jedec_id, 1, nullptr, dev->id, sizeof(dev->id));
    }
    if (result != 0) {
        return result;
    }
    const bool all_ones = dev->id[0] == 0xFF && dev->id[1] == 0xFF && dev->id[2] == 0xFF;
    const bool all_zeros = dev->id[0] == 0 && dev->id[1] == 0 && dev->id[2] == 0;
    // The third ID byte is the exponent of the size: 21 gives 2097152 bytes. The upper bound keeps
    // the shift within 32 bits.
    if (all_ones || all_zeros || dev->id[2] < 10 || dev->id[2] > 31) {
        return -ENXIO;
    }
    dev->size = 1u << dev->id[2];
    return 0;
}

int spi_nor_read(const spi_nor_t *dev, uint32_t addr, void *data, size_t len)
{
    if (!in_range(dev, addr, len) || (len && data == nullptr)) {
        return -EINVAL;
    }
    // The trailing 0 is the dummy byte that fast read clocks before data.
    const uint8_t head[] = {cmd_fast_read, static_cast<uint8_t>(addr >> 16),
                            static_cast<uint8_t>(addr >> 8), static_cast<uint8_t>(addr), 0};
    return command(dev, head, sizeof(head), nullptr, data, len);
}

int spi_nor_program(const spi_nor_t *dev, uint32_t addr, const void *data, size_t len)
{
    if (!in_range(dev, addr, len) || (len && data == nullptr)) {
        return -EINVAL;
    }
    const uint8_t *bytes = static_cast<const uint8_t *>(data);
    while (len > 0) {
        // A program running past its page's end would wrap to that page's start, so each command
        // stops at the boundary. With 256-byte pages, 600 bytes at 4196 go as 156, 256 and 188.
        const size_t room = SPI_NOR_PAGE_SIZE - (addr % SPI_NOR_PAGE_SIZE);
        const size_t n = len < room ? len : room;
        const int result = write_command(dev, cmd_page_program, addr, bytes, n, program_busy);
        if (result != 0) {
            // Pages already programmed stay written.
            return result;
        }
        addr += n;
        bytes += n;
        len -= n;
    }
    return 0;
}

int spi_nor_erase_sector(const spi_nor_t *dev, uint32_t addr)
{
    if (!in_range(dev, addr, SPI_NOR_SECTOR_SIZE) || addr % SPI_NOR_SECTOR_SIZE != 0) {
        return -EINVAL;
    }
    return write_command(dev, cmd_sector_erase, addr, nullptr, 0, sector_busy);
}

int spi_nor_erase_chip(const spi_nor_t *dev)
{
    if (dev == nullptr) {
        return -EINVAL;
    }
    return write_command(dev, cmd_chip_erase, 0, nullptr, 0, chip_busy);
}
}
