// The core and the exception model on random code: the input is placed at
// the reset address of a bare Cortex-M4 (flash, RAM, the private
// peripherals) whose every exception vector points into it too, and it runs
// for a bounded number of steps, device events in between. BKPT is taken as
// on a chip with no debugger. Whatever the code does (faults, exception
// returns with any frame, SCS writes, lockup) must stay inside the model.
#include "bus/bus.h"
#include "time/event_queue.h"
#include "cpu/cpu.h"
#include "cpu/scs.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

constexpr uint32_t kFlashSize = 0x10000, kRam = 0x20000000, kRamSize = 0x10000, kCode = 0x200, kVectors = 80;
constexpr size_t kMaxCode = kFlashSize - kCode;
constexpr unsigned kSteps = 20000;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A fresh core each time, so that a crash replays from its input alone.
    sim::Bus bus;
    sim::EventQueue events;
    sim::Cpu cpu(bus, events);
    bus.map_memory("flash", 0, kFlashSize, true);  // writable: code may rewrite itself
    bus.map_memory("ram", kRam, kRamSize, true);
    cpu.map_private_peripherals();
    uint32_t table[kVectors];
    table[0] = kRam + kRamSize;
    for (uint32_t n = 1; n < kVectors; ++n) table[n] = kCode | 1;
    if (!bus.load(0, reinterpret_cast<const uint8_t*>(table), sizeof table) ||
        !bus.load(kCode, data, std::min(size, kMaxCode)))
        std::abort();
    cpu.on_breakpoint = [](sim::Cpu& core, uint8_t) {
        core.breakpoint_without_debugger();
        return sim::Halt::None;
    };
    cpu.reset();
    for (unsigned i = 0; i < kSteps; ++i) {
        const sim::Halt halt = cpu.step();
        if (halt == sim::Halt::SystemReset) {
            bus.reset_devices();
            cpu.reset();
        } else if (halt != sim::Halt::None) {
            break;
        }
        if (cpu.sleeping()) {
            if (events.empty()) break;
            cpu.add_cycles(events.next_due() > cpu.cycles() ? events.next_due() - cpu.cycles() : 0);
        }
        events.advance_to(cpu.cycles());
        events.run_due();
    }
    if (cpu.ipsr() > 0x1FF) std::abort();
    return 0;
}
