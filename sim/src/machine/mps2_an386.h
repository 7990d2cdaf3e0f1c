// QEMU's mps2-an386 board as far as the lockstep corpus needs it: code memory
// at 0, data memory at 0x20000000, the core's private peripherals, and
// semihosting, so one binary runs unchanged on QEMU and here.
#pragma once

#include "host/semihosting.h"
#include "machine/board_types.h"
#include "machine/machine.h"

namespace sim {

class Mps2An386 : public Machine {
public:
    static constexpr uint32_t kCodeBase = 0x00000000, kCodeSize = 4u << 20;
    static constexpr uint32_t kDataBase = 0x20000000, kDataSize = 4u << 20;
    static constexpr Clock kClock{25'000'000};          // the FPGA's 25 MHz system clock
    static constexpr uint32_t kResetXpsr = 0x41000000;  // QEMU's: Thumb and Z

    // None: semihosting output goes to standard output.
    struct Options : BoardOptions {
        void add_to(CLI::App&) override {}
    };

    Mps2An386(const MachineOptions& options, const Options& own = {});
    void reset() override;

protected:
    Halt breakpoint(uint8_t imm) override;

private:
    Semihosting semihosting_;
};

}  // namespace sim
