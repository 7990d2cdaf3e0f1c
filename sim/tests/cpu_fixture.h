// A bare core for the exception-model and SCS tests: flash at 0 holding the
// vector table and hand-assembled code, RAM at 0x20000000, the SCS and DWT
// mapped. Every exception's vector points at its own `BX LR` handler.
#pragma once

#include "core_fixture.h"
#include "cpu/nvic.h"
#include "cpu/scs.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace sim::test {

// Thumb encodings used by the tests.
constexpr uint16_t kBxLr = 0x4770, kNop = 0xBF00, kUdf = 0xDE00, kSvc = 0xDF00, kBkpt = 0xBE00, kWfi = 0xBF30,
                   kWfe = 0xBF20, kSev = 0xBF40, kLdrR0R1 = 0x6808, kStrR0R1 = 0x6008, kBSelf = 0xE7FE;

// The memory map: thread code at kThread, the initial MSP at kStackTop.
constexpr uint32_t kRam = 0x20000000, kStackTop = 0x20008000, kThread = 0x400;
constexpr uint32_t kUnmapped = 0x30000000;

class CoreTest : public CoreFixture {
protected:
    static constexpr uint32_t handler_address(unsigned number) { return 0x1000 + 0x10 * number; }

    CoreTest() {
        bus.map_memory("flash", 0, 0x10000, false);
        bus.map_memory("ram", kRam, 0x10000, true);
        cpu.map_private_peripherals();
        poke(0, kStackTop);
        poke(4, kThread | 1);
        for (unsigned n = 2; n < Nvic::kExceptions; ++n) {
            poke(4 * n, handler_address(n) | 1);
            code(handler_address(n), {kBxLr});
        }
        code(kThread, {kNop, kNop, kNop, kNop, kBSelf});
        cpu.reset();
    }

    // SCS registers by offset, as the program sees them.
    uint32_t scs(uint32_t offset) {
        uint32_t value = 0;
        EXPECT_TRUE(bus.read(Scs::kBase + offset, 4, value));
        return value;
    }
    void set_scs(uint32_t offset, uint32_t value) { EXPECT_TRUE(bus.write(Scs::kBase + offset, 4, value)); }

    void pend_irq(unsigned irq, uint8_t priority = 0) {
        EXPECT_TRUE(bus.write(Scs::kBase + 0x400 + irq, 1, priority));
        set_scs(0x100 + 4 * (irq / 32), 1u << (irq % 32));
        set_scs(0x200 + 4 * (irq / 32), 1u << (irq % 32));
    }

    // Steps until the core is in the handler of `number` (at most `limit` steps).
    void run_to_handler(unsigned number, unsigned limit = 20) {
        for (unsigned i = 0; i < limit && !(cpu.ipsr() == number && cpu.r[15] == handler_address(number)); ++i)
            ASSERT_EQ(cpu.step(), Halt::None);
        ASSERT_EQ(cpu.ipsr(), number);
        ASSERT_EQ(cpu.r[15], handler_address(number));
    }

    // The same with the device events run between steps, as the machine does.
    void run_to_handler_with_events(unsigned number, unsigned limit = 20) {
        for (unsigned i = 0; i < limit && !(cpu.ipsr() == number && cpu.r[15] == handler_address(number)); ++i) {
            ASSERT_EQ(cpu.step(), Halt::None);
            events.advance_to(cpu.cycles());
            events.run_due();
        }
        ASSERT_EQ(cpu.ipsr(), number);
    }

    Nvic& nvic() { return cpu.scs().nvic; }
    Scb& scb() { return cpu.scs().scb; }
};

}  // namespace sim::test
