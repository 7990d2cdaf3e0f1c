// The system bus: memory regions with host backing and devices, found by
// address. An access that no region decodes fails, and the core turns that
// failure into the precise BusFault (or IBUSERR on fetch).
#pragma once

#include "bus/device.h"

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace sim {

class Bus {
public:
    // Backed memory, filled with `fill` (flash reads all ones when erased).
    // Read-only regions (flash) ignore core writes unless a write handler
    // takes them (set_write_handler), but accept the loader's. Overlapping
    // mappings are a programming error (std::logic_error).
    void map_memory(std::string name, uint32_t base, uint32_t size, bool writable, uint8_t fill = 0);
    // Receives the core's writes to the read-only memory region at `base`
    // (the flash controller's word writes): offset in the region, size and
    // value; false makes the access a bus error.
    using WriteHandler = std::function<bool(uint32_t offset, unsigned size, uint32_t value)>;
    void set_write_handler(uint32_t base, WriteHandler handler);
    // A device occupies [base, base + device.size()). The bus does not own it.
    void map_device(uint32_t base, Device& device);

    bool read(uint32_t addr, unsigned size, uint32_t& value);
    bool write(uint32_t addr, unsigned size, uint32_t value);

    // Loader and debugger access: memory regions only, ignoring write
    // protection; false when any byte is not backed memory.
    bool load(uint32_t addr, const uint8_t* data, size_t length);
    bool peek(uint32_t addr, uint8_t* data, size_t length) const;
    // The debugger's access: memory as peek and load reach it, and device
    // registers too, read through Device::peek (no side effect on the model)
    // and written as the core writes them (a task written runs). False when
    // a byte is in neither, or in a device that cannot be peeked.
    bool debug_read(uint32_t addr, uint8_t* data, size_t length) const;
    bool debug_write(uint32_t addr, const uint8_t* data, size_t length);
    // True when all `length` bytes at addr are in one memory region.
    bool backed(uint32_t addr, size_t length) const { return find_memory(addr, length) != nullptr; }

    // Host pointer to `length` bytes of backed memory at addr, or nullptr.
    // Used by the core's fast paths (instruction fetch, stacking). With
    // for_write, read-only memory gives nullptr so the core takes the slow
    // path, where the write is ignored. Pointers stay valid for the bus's life.
    uint8_t* host_pointer(uint32_t addr, size_t length, bool for_write = false);

    // Called once per device on reset of the machine.
    void reset_devices();
    // A DSB: every device's writes still on their way land now.
    void complete_writes();
    void dump_devices(std::string& out) const;

    struct Memory {
        struct Free {
            void operator()(uint8_t* p) const { std::free(p); }
        };
        std::string name;
        uint32_t base;
        uint32_t size;
        bool writable;
        // From calloc: in a zero-filled region, pages no byte was ever
        // written to cost nothing.
        std::unique_ptr<uint8_t[], Free> data;
        WriteHandler on_write;  // read-only regions only; may be empty
    };
    const std::vector<Memory>& memories() const { return memories_; }

private:
    struct Mapped {
        uint32_t base;
        Device* device;
    };
    void check_free(const std::string& name, uint32_t base, uint32_t size) const;
    Memory* find_memory(uint32_t addr, size_t length);
    const Memory* find_memory(uint32_t addr, size_t length) const;
    const Mapped* mapped_at(uint32_t addr, unsigned size) const;
    Device* find_device(uint32_t addr, unsigned size, uint32_t& offset);
    Device* last_device(uint32_t addr, unsigned size, uint32_t& offset) const;

    std::vector<Memory> memories_;
    std::vector<Mapped> devices_;
    // The device of the last device access, looked at first: firmware
    // polls one register at a time. (Devices and memory never overlap.)
    Mapped last_device_{0, nullptr};
};

}  // namespace sim
