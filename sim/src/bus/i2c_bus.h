// An I2C bus as a controller (TWIM) drives it: the targets attached at
// their 7-bit addresses, and the conditions and bytes the controller puts
// on the wires. A target answers each byte as the ninth clock's ACK or NACK;
// one holding SCL low stops the controller's clock (nothing completes until
// it lets go). Nothing at an address: no one pulls SDA low, a NACK.
#pragma once

#include <cstdint>
#include <map>

namespace sim {

class I2cTarget {
public:
    virtual ~I2cTarget() = default;
    // A START (or repeated START) and this target's address: whether it
    // ACKs, with `read` the direction bit.
    virtual bool start(bool read) = 0;
    // A byte written to it: whether it ACKs.
    virtual bool write(uint8_t byte) = 0;
    // The next byte it sends; `ack` is the controller's answer to it.
    virtual uint8_t read(bool ack) = 0;
    // A STOP ended the transaction this target was addressed in.
    virtual void stop() = 0;
    // The target holds SCL low (clock stretching without end).
    virtual bool holds_scl() const { return false; }
};

class I2cBus {
public:
    // Replaces whatever was at `address`; the target outlives the bus's use of it.
    void attach(uint8_t address, I2cTarget& target) { targets_[address & 0x7F] = &target; }
    I2cTarget* at(uint8_t address) const {
        auto it = targets_.find(address & 0x7F);
        return it == targets_.end() ? nullptr : it->second;
    }
    bool scl_held() const {
        for (const auto& entry : targets_)
            if (entry.second->holds_scl()) return true;
        return false;
    }

private:
    std::map<uint8_t, I2cTarget*> targets_;
};

}  // namespace sim
