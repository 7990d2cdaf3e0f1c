// mps2-an386. QEMU's code memory is SSRAM, so it stays writable here too;
// its mirrors and the other RAM blocks are left out (nothing in the corpus
// uses them), so those addresses fault like any undecoded one. Data memory
// is 4 MiB where QEMU 7.2 maps 8: no document in the tree gives the board's
// size (sim/README.md, "Figures no document here gives").
#include "machine/mps2_an386.h"

#include "cpu/scs.h"
#include "machine/exit_status.h"

#include <fmt/core.h>

namespace sim {

Mps2An386::Mps2An386(const MachineOptions& options, const Options&)
    : Machine("mps2-an386", kClock, options), semihosting_(bus(), write_to_stdout) {
    bus().map_memory("code", kCodeBase, kCodeSize, true);
    bus().map_memory("data", kDataBase, kDataSize, true);
    cpu().map_private_peripherals();
    // QEMU's model keeps all eight priority bits (0xFF written reads back 0xFF).
    cpu().scs().nvic.set_priority_bits(8);
}

void Mps2An386::reset() {
    Machine::reset();
    cpu().set_xpsr(kResetXpsr);
}

Halt Mps2An386::breakpoint(uint8_t imm) {
    if (imm != Semihosting::kBkptImmediate) return Machine::breakpoint(imm);
    Cpu& core = cpu();
    Semihosting::Result result = semihosting_.call(core.r[0], core.r[1]);
    core.r[0] = result.r0;
    if (!result.exit) return Halt::None;
    request_stop(exit_status::from_program(*result.exit),
                 fmt::format("the program exited with status {} (semihosting)", *result.exit));
    return Halt::Exit;
}

}  // namespace sim
