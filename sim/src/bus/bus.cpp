// The system bus: finds the memory region or device behind an address.
// Memory is searched first (few regions, the hot path); devices are kept
// sorted by base for a binary search.
#include "bus/bus.h"

#include <fmt/core.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>
#include <utility>

namespace sim {

namespace {

// Ranges are half-open, so regions that only touch do not overlap: [0x1000, 0x2000) and [0x2000,
// 0x3000) can both be mapped. The 64-bit sums keep an end of exactly 4 GiB from wrapping to 0.
bool overlaps(uint64_t base_a, uint64_t size_a, uint64_t base_b, uint64_t size_b) {
    return base_a < base_b + size_b && base_b < base_a + size_a;
}

// The whole access has to fit, not just its first byte: 4 bytes at offset 0xFFE of a 0x1000-byte
// region end at 0x1002 and are refused.
bool contains(uint64_t base, uint64_t size, uint64_t addr, uint64_t length) {
    return addr >= base && addr + length <= base + size;
}

}  // namespace

void Bus::check_free(const std::string& name, uint32_t base, uint32_t size) const {
    // A region may end exactly at 4 GiB but not beyond it. This runs before the overlap tests,
    // which need a nonempty, unwrapped range to mean anything.
    if (size == 0 || uint64_t{base} + size > (uint64_t{1} << 32))
        throw std::logic_error(fmt::format("bus: {} at {:#010x} has a bad size {:#x}", name, base, size));
    for (const Memory& m : memories_)
        if (overlaps(base, size, m.base, m.size))
            throw std::logic_error(fmt::format("bus: {} overlaps memory {}", name, m.name));
    for (const Mapped& d : devices_)
        if (overlaps(base, size, d.base, d.device->size()))
            throw std::logic_error(fmt::format("bus: {} overlaps device {}", name, d.device->name()));
}

void Bus::map_memory(std::string name, uint32_t base, uint32_t size, bool writable, uint8_t fill) {
    check_free(name, base, size);
    std::unique_ptr<uint8_t[], Memory::Free> data(static_cast<uint8_t*>(std::calloc(size, 1)));
    if (!data) throw std::bad_alloc();
    // Skipped for a zero fill because calloc has already zeroed the block, and writing it here
    // would touch every page.
    if (fill != 0) std::memset(data.get(), fill, size);
    // Growing the vector moves the Memory entries but not their heap blocks. Pointers from
    // host_pointer therefore survive a later map_memory, while a Memory* from find_memory may not.
    memories_.push_back({std::move(name), base, size, writable, std::move(data), {}});
}

// `base` must be the region's exact start, not merely an address inside it. A second call for the
// same region replaces the first handler.
void Bus::set_write_handler(uint32_t base, WriteHandler handler) {
    for (Memory& m : memories_)
        if (m.base == base && !m.writable) {
            m.on_write = std::move(handler);
            return;
        }
    throw std::logic_error(fmt::format("bus: no read-only memory at {:#010x} for a write handler", base));
}

void Bus::map_device(uint32_t base, Device& device) {
    check_free(device.name(), base, device.size());
    // Inserting at the upper bound keeps devices_ sorted by base, which the binary search in
    // mapped_at depends on. check_free has already ruled out a second device at the same base.
    auto at = std::upper_bound(devices_.begin(), devices_.end(), base,
                               [](uint32_t b, const Mapped& m) { return b < m.base; });
    devices_.insert(at, {base, &device});
}

Bus::Memory* Bus::find_memory(uint32_t addr, size_t length) {
    return const_cast<Memory*>(std::as_const(*this).find_memory(addr, length));
}

// An access that straddles two regions finds neither, even when they are adjacent.
const Bus::Memory* Bus::find_memory(uint32_t addr, size_t length) const {
    for (const Memory& m : memories_)
        if (contains(m.base, m.size, addr, length)) return &m;
    return nullptr;
}

// A hit needs the whole access inside the remembered device, and `offset` is written only then.
// Before find_device has first succeeded the entry is null and this always misses.
Device* Bus::last_device(uint32_t addr, unsigned size, uint32_t& offset) const {
    if (!last_device_.device || !contains(last_device_.base, last_device_.device->size(), addr, size)) return nullptr;
    offset = addr - last_device_.base;
    return last_device_.device;
}

const Bus::Mapped* Bus::mapped_at(uint32_t addr, unsigned size) const {
    // The search yields the first device whose base is above addr, so its predecessor is the only
    // one that can hold addr. With devices at 0x40000000 and 0x40001000, address 0x40000504 stops
    // at the second and checks the first.
    auto after = std::upper_bound(devices_.begin(), devices_.end(), addr,
                                  [](uint32_t a, const Mapped& m) { return a < m.base; });
    if (after == devices_.begin()) return nullptr;
    const Mapped& m = *std::prev(after);
    return contains(m.base, m.device->size(), addr, size) ? &m : nullptr;
}

// Only this lookup updates last_device_. The debugger's accesses go through mapped_at instead and
// leave it alone.
Device* Bus::find_device(uint32_t addr, unsigned size, uint32_t& offset) {
    const Mapped* m = mapped_at(addr, size);
    if (!m) return nullptr;
    last_device_ = *m;
    offset = addr - m->base;
    return m->device;
}

// Tries the last device, then memory, then a search of all devices. Since mappings never overlap,
// this order affects speed but not which target answers.
bool Bus::read(uint32_t addr, unsigned size, uint32_t& value) {
    if (size != 1 && size != 2 && size != 4) return false;
    uint32_t offset;
    if (Device* d = last_device(addr, size, offset)) [[likely]]
        return d->read(offset, size, value);
    if (const Memory* m = find_memory(addr, size)) {
        const uint8_t* p = m->data.get() + (addr - m->base);
        value = 0;
        // Assembles the value little-endian whatever the host's byte order or the address's
        // alignment: bytes 78 56 34 12 read as 0x12345678.
        for (unsigned i = 0; i < size; ++i) value |= uint32_t{p[i]} << (8 * i);
        return true;
    }
    if (Device* d = find_device(addr, size, offset)) return d->read(offset, size, value);
    return false;
}

bool Bus::write(uint32_t addr, unsigned size, uint32_t value) {
    if (size != 1 && size != 2 && size != 4) return false;
    uint32_t offset;
    if (Device* d = last_device(addr, size, offset)) [[likely]]
        return d->write(offset, size, value);
    if (Memory* m = find_memory(addr, size)) {
        // Without a handler the write is dropped but still reported as successful, so the core
        // sees no bus error. With one, the handler's result decides, and it must change the
        // backing bytes itself if they are to change.
        if (!m->writable) return !m->on_write || m->on_write(addr - m->base, size, value);
        uint8_t* p = m->data.get() + (addr - m->base);
        for (unsigned i = 0; i < size; ++i) p[i] = uint8_t(value >> (8 * i));
        return true;
    }
    if (Device* d = find_device(addr, size, offset)) return d->write(offset, size, value);
    return false;
}

bool Bus::load(uint32_t addr, const uint8_t* data, size_t length) {
    if (length == 0) return true;
    Memory* m = find_memory(addr, length);
    if (!m) return false;
    // Copies straight into the backing store, past both the writable flag and any write handler,
    // so a flash image loads without involving the handler.
    std::memcpy(m->data.get() + (addr - m->base), data, length);
    return true;
}

bool Bus::peek(uint32_t addr, uint8_t* data, size_t length) const {
    if (length == 0) return true;
    const Memory* m = find_memory(addr, length);
    if (!m) return false;
    std::memcpy(data, m->data.get() + (addr - m->base), length);
    return true;
}

// Works piecewise, so a range may cross from one region or device into the next. On failure, the
// bytes gathered before the bad address are already in `data`.
bool Bus::debug_read(uint32_t addr, uint8_t* data, size_t length) const {
    for (size_t done = 0; done < length;) {
        const uint32_t at = addr + uint32_t(done);
        if (const Memory* m = find_memory(at, 1)) {
            // The piece ends at the region's end or the request's, whichever comes first. It is at
            // least one byte, because `at` was just found in the region, so the loop always
            // advances.
            const size_t n = std::min<uint64_t>(length - done, uint64_t{m->base} + m->size - at);
            std::memcpy(data + done, m->data.get() + (at - m->base), n);
            done += n;
            continue;
        }
        // The rest of the word at `at`, from the device's side-effect-free view.
        const Mapped* d = mapped_at(at, 1);
        uint32_t word;
        if (!d || !d->device->peek((at - d->base) & ~3u, 4, word)) return false;
        // Lanes are taken from the address and the word from the offset, which agree when the
        // device's base is a multiple of 4. Four bytes from 0x40000502 take lanes 2 and 3 of the
        // word at 0x500, then lanes 0 and 1 of the word at 0x504.
        for (unsigned lane = at & 3; lane < 4 && done < length; ++lane) data[done++] = uint8_t(word >> (8 * lane));
    }
    return true;
}

bool Bus::debug_write(uint32_t addr, const uint8_t* data, size_t length) {
    for (size_t done = 0; done < length;) {
        const uint32_t at = addr + uint32_t(done);
        if (Memory* m = find_memory(at, 1)) {
            const size_t n = std::min<uint64_t>(length - done, uint64_t{m->base} + m->size - at);
            std::memcpy(m->data.get() + (at - m->base), data + done, n);
            done += n;
            continue;
        }
        // Whole aligned words as the core writes them, any other byte alone.
        const unsigned size = (at % 4 == 0 && length - done >= 4) ? 4 : 1;
        // Seven bytes starting at an address ending in 1 go out as three single bytes and then one
        // word.
        uint32_t value = 0;
        for (unsigned i = 0; i < size; ++i) value |= uint32_t(data[done + i]) << (8 * i);
        const Mapped* d = mapped_at(at, size);
        // Pieces already written stay written when a later one fails, including any task they
        // started.
        if (!d || !d->device->write(at - d->base, size, value)) return false;
        done += size;
    }
    return true;
}

uint8_t* Bus::host_pointer(uint32_t addr, size_t length, bool for_write) {
    Memory* m = find_memory(addr, length);
    if (!m || (for_write && !m->writable)) return nullptr;
    return m->data.get() + (addr - m->base);
}

// Devices are reset in ascending base order. Memory contents are not touched, so RAM and flash
// keep their bytes.
void Bus::reset_devices() {
    for (Mapped& d : devices_) d.device->reset();
}

void Bus::complete_writes() {
    for (Mapped& d : devices_) d.device->complete_writes();
}

void Bus::dump_devices(std::string& out) const {
    for (const Mapped& d : devices_) d.device->dump(out);
}

}  // namespace sim
