// ARM semihosting as QEMU's mps2-an386 offers it (BKPT 0xAB, operation in r0,
// parameter in r1, result in r0): console output and exit, so the same
// binaries run on both. Guest memory is read as a debugger would, without
// faults.
#pragma once

#include "bus/bus.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

namespace sim {

class Semihosting {
public:
    static constexpr uint8_t kBkptImmediate = 0xAB;

    static constexpr uint32_t kSysWriteC = 0x03, kSysWrite0 = 0x04, kSysWrite = 0x05, kSysExit = 0x18,
                              kSysExitExtended = 0x20;
    static constexpr uint32_t kApplicationExit = 0x20026;  // ADP_Stopped_ApplicationExit

    using Output = std::function<void(std::string_view)>;
    Semihosting(const Bus& bus, Output output) : bus_(bus), output_(std::move(output)) {}

    struct Result {
        uint32_t r0;                   // the value left in r0
        std::optional<uint32_t> exit;  // set when the program asked to end, with its status
    };
    // One call. Unsupported operations and unreadable parameters give r0 = -1.
    Result call(uint32_t op, uint32_t param);

private:
    bool read_word(uint32_t addr, uint32_t& value) const;
    Result write(uint32_t block);
    Result exit_extended(uint32_t block);

    const Bus& bus_;
    Output output_;
};

}  // namespace sim
