// A byte or halfword transfer moves on the lanes TAR[1:0] selects, as on
// the AHB: DRW holds the byte at bits 8*TAR[1:0] of the word.
#include "debug/mem_ap.h"

namespace sim {

namespace {
constexpr uint32_t kSizeMask = 0x7, kAddrIncMask = 0x30, kAddrIncSingle = 0x10, kDeviceEn = 1u << 6;
// DbgSwEnable, Prot and Mode are kept as written; TrInProg reads 0.
constexpr uint32_t kCswWritable = 0xFF000F07 | kAddrIncMask;
}  // namespace

void MemAp::reset() {
    csw_ = 0x2;  // word transfers
    tar_ = 0;
}

unsigned MemAp::size_bytes() const { return 1u << (csw_ & kSizeMask); }

void MemAp::increment() {
    if ((csw_ & kAddrIncMask) == kAddrIncSingle) tar_ = (tar_ & ~0xFFFu) | ((tar_ + size_bytes()) & 0xFFFu);
}

bool MemAp::access(uint32_t addr, bool write, uint32_t& data) {
    const unsigned size = 1u << (csw_ & kSizeMask);
    if (addr & (size - 1)) return false;  // an unaligned transfer: the AHB refuses it
    const unsigned shift = 8 * (addr & 3);
    if (write) return bus_.write(addr, size, size == 4 ? data : data >> shift & ((1u << 8 * size) - 1));
    uint32_t value = 0;
    if (!bus_.read(addr, size, value)) return false;
    data = size == 4 ? value : value << shift;
    return true;
}

bool MemAp::read(uint8_t addr, uint32_t& value) {
    switch (addr) {
    case kCsw: value = csw_ | kDeviceEn; return true;
    case kTar: value = tar_; return true;
    case kDrw: {
        const bool ok = access(tar_, false, value);
        increment();
        return ok;
    }
    case kCfg: value = 0; return true;  // little-endian, 32-bit addresses
    case kBase: value = kBaseValue; return true;
    case kIdr: value = kIdrValue; return true;
    default:
        if (addr >= kBd0 && addr < kBd0 + 16) return access((tar_ & ~0xFu) | (addr - kBd0), false, value);
        value = 0;
        return true;
    }
}

bool MemAp::write(uint8_t addr, uint32_t value) {
    switch (addr) {
    case kCsw: {
        uint32_t csw = value & kCswWritable;
        if ((csw & kSizeMask) > 2) csw = (csw & ~kSizeMask) | (csw_ & kSizeMask);  // no 64-bit or larger
        if ((csw & kAddrIncMask) > kAddrIncSingle) csw &= ~kAddrIncMask;           // packed: refused
        csw_ = csw;
        return true;
    }
    case kTar: tar_ = value; return true;
    case kDrw: {
        const bool ok = access(tar_, true, value);
        increment();
        return ok;
    }
    default:
        if (addr >= kBd0 && addr < kBd0 + 16) return access((tar_ & ~0xFu) | (addr - kBd0), true, value);
        return true;
    }
}

}  // namespace sim
