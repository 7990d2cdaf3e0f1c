// EasyDMA: a peripheral's own access to memory, which reaches RAM only: a
// buffer in flash or among the peripherals is out of its reach (nrfx checks
// (address & 0xE0000000) == 0x20000000 before every transfer,
// research/storage-buses-facts.md, 3).
#pragma once

#include "bus/bus.h"
#include "nrf52/registers.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace sim {

// Fields the EasyDMA serial peripherals (TWIM, SPIM) describe alike: a pin
// select and a buffer's list type.
inline constexpr Field kEasyDmaPselFields[] = {{"PIN", 0, 5, "Pin number"}, {"CONNECT", 31, 1, "1: disconnected"}};
inline constexpr Field kEasyDmaListFields[] = {
    {"LIST", 0, 2, "1: ArrayList, PTR advances by MAXCNT after each transfer"}};

class EasyDma {
public:
    void attach(Bus& bus) { bus_ = &bus; }

    // False, with nothing moved, when any of the `n` bytes at `address` is
    // not in RAM.
    bool read(uint32_t address, uint8_t* out, std::size_t n) const {
        const uint8_t* ram = find(address, n);
        if (ram) std::memcpy(out, ram, n);
        return ram != nullptr;
    }
    bool write(uint32_t address, const uint8_t* in, std::size_t n) const {
        uint8_t* ram = find(address, n);
        if (ram) std::memcpy(ram, in, n);
        return ram != nullptr;
    }

private:
    // RAM is the writable memory of the data region.
    uint8_t* find(uint32_t address, std::size_t n) const {
        if (!bus_ || (address & 0xE0000000u) != 0x20000000u) return nullptr;
        return bus_->host_pointer(address, n, /*for_write=*/true);
    }

    Bus* bus_ = nullptr;
};

}  // namespace sim
