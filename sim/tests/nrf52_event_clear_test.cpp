// An event cleared by a handler, with the core running on the chip: the
// clear reaches the interrupt line late, as the write goes through the
// write buffer and the peripheral bus.
#include "core_fixture.h"
#include "cpu/scs.h"
#include "nrf52/chip.h"
#include "nrf52_test_board.h"

#include <gtest/gtest.h>

namespace sim::test {
namespace {

constexpr uint32_t kTimer0 = 0x40008000, kCompare0 = kTimer0 + 0x140, kIntenSet = kTimer0 + 0x304;
constexpr unsigned kTimer0Irq = 8, kHandler = 0x1000, kThread = 0x400;
constexpr uint16_t kStrR0R1 = 0x6008, kLdrR2R1 = 0x680A, kBxLr = 0x4770, kBSelf = 0xE7FE, kNop = 0xBF00;
constexpr uint16_t kDsb[] = {0xF3BF, 0x8F4F};

class EventClearTest : public CoreFixture {
protected:
    EventClearTest() : chip(events, cpu.scs(), {}) {
        chip.map(bus);
        bus.map_memory("ram", 0x20000000, 0x10000, true);
        cpu.map_private_peripherals();
        poke(0, 0x20008000);
        poke(4, kThread | 1);
        poke(4 * (16 + kTimer0Irq), kHandler | 1);
        code(kThread, {kNop, kNop, kBSelf});
    }

    // From reset, with r1 the event the handler clears (storing r0, 0):
    // raises TIMER0's COMPARE[0] with its interrupt enabled and counts the
    // handler's entries until the thread is back in its loop for good.
    unsigned entries_of(const std::vector<uint16_t>& handler) {
        cpu.reset();
        cpu.r[0] = 0;
        cpu.r[1] = kCompare0;
        code(kHandler, handler);
        write(Scs::kBase + 0x100, 1u << kTimer0Irq);
        write(kIntenSet, 1u << 16);
        write(kCompare0, 1);
        unsigned entries = 0;
        for (int i = 0; i < 60; ++i) {
            EXPECT_EQ(cpu.step(), Halt::None);
            events.advance_to(cpu.cycles());
            events.run_due();
            if (cpu.r[15] == kHandler) ++entries;
        }
        EXPECT_EQ(cpu.ipsr(), 0u);
        return entries;
    }

    Nrf52Chip chip;
};

// PLATFORM.md (peripheral events): "Writes reach a peripheral through the
// Cortex-M4's write buffer: clearing an event may take effect a few cycles
// after the store (the vendor's advice is to read the register back before
// leaving the handler)." A handler that clears and returns at once is
// entered again; a read-back, or a DSB, before returning avoids it.
TEST_F(EventClearTest, AHandlerThatClearsAndReturnsAtOnceIsEnteredAgainUnlessItWaitsForTheWrite) {
    const struct {
        const char* handler;
        std::vector<uint16_t> code;
        unsigned entries;
    } cases[] = {
        {"STR; BX LR", {kStrR0R1, kBxLr}, 2},
        {"STR; LDR (read-back); BX LR", {kStrR0R1, kLdrR2R1, kBxLr}, 1},
        {"STR; DSB; BX LR", {kStrR0R1, kDsb[0], kDsb[1], kBxLr}, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(entries_of(c.code), c.entries) << c.handler;
    }
}

TEST(EventLines, AClearReadsAtOnceAndLowersTheLineLaterOrAtAReadOfThePeripheral) {
    TestBoard board;
    board.write(kIntenSet, 1u << 16);
    board.write(kCompare0, 1);
    ASSERT_TRUE(board.irq.level[kTimer0Irq]);

    board.write(kCompare0, 0);
    EXPECT_TRUE(board.irq.level[kTimer0Irq]) << "the clear is still on its way";
    board.run_for(EventLines::kLowerLatency - 1);
    EXPECT_TRUE(board.irq.level[kTimer0Irq]);
    board.run_for(1);
    EXPECT_FALSE(board.irq.level[kTimer0Irq]) << "landed";

    board.write(kCompare0, 1);
    EXPECT_TRUE(board.irq.level[kTimer0Irq]) << "raising is not delayed";
    board.write(kTimer0 + 0x308, 1u << 16);  // INTENCLR goes the same way
    EXPECT_TRUE(board.irq.level[kTimer0Irq]);
    EXPECT_EQ(board.read(kCompare0), 1u);
    EXPECT_FALSE(board.irq.level[kTimer0Irq]) << "a read waits behind the write";
}

}  // namespace
}  // namespace sim::test
