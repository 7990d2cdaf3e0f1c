// A memory-mapped peripheral: the one interface every model implements.
// Offsets are relative to the device's base; sizes are 1, 2 or 4 bytes and
// the bus never splits an access across devices.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace sim {

class Device {
public:
    Device(std::string name, uint32_t size) : name_(std::move(name)), size_(size) {}
    virtual ~Device() = default;
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    const std::string& name() const { return name_; }
    uint32_t size() const { return size_; }

    // Return false for an access the hardware answers with a bus error.
    virtual bool read(uint32_t offset, unsigned size, uint32_t& value) = 0;
    virtual bool write(uint32_t offset, unsigned size, uint32_t value) = 0;
    // The debugger's read: what read would return, with no side effect (no
    // FIFO popped, no event cleared). False where the device cannot tell.
    virtual bool peek(uint32_t offset, unsigned size, uint32_t& value) {
        (void)offset, (void)size, (void)value;
        return false;
    }

    // Writes the device has taken but not yet acted on take effect now: a
    // barrier (DSB) drained the write buffer.
    virtual void complete_writes() {}

    // Puts every register at its documented reset value.
    virtual void reset() {}

    // Appends a human-readable state summary (for --dump-state).
    virtual void dump(std::string& out) const { (void)out; }

private:
    std::string name_;
    uint32_t size_;
};

}  // namespace sim
