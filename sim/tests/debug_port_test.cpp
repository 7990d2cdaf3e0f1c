// The debug port from the wire in: the JTAG TAP and JTAG-DP scans, the DP's
// power-up and sticky errors, the AHB-AP's transfers, the CTRL-AP, and the
// core's halting debug as a debugger drives it through them.
#include "cpu_fixture.h"
#include "cpu/dwt.h"
#include "cpu/fpb.h"
#include "debug/debug_port.h"

namespace sim::test {
namespace {

constexpr uint32_t kDhcsr = 0xE000EDF0, kDcrsr = 0xE000EDF4, kDcrdr = 0xE000EDF8, kDemcr = 0xE000EDFC,
                   kDfsr = 0xE000ED30, kAircr = 0xE000ED0C;
constexpr uint32_t kKey = 0xA05F0000;
constexpr uint8_t kAck = 0x2;  // OK/FAULT

class DebugPortTest : public CoreTest {
protected:
    DebugPortTest()
        : port(
              {[this](uint32_t a, unsigned n, uint32_t& v) { return debugger(false, a, n, v); },
               [this](uint32_t a, unsigned n, uint32_t v) { return debugger(true, a, n, v); }},
              [this](bool held) { reset_held.push_back(held); }, [this] { ++erases; }) {
        for (int i = 0; i < 5; ++i) clock(true);  // Test-Logic-Reset
        clock(false);                             // Run-Test/Idle
    }

    bool debugger(bool write, uint32_t addr, unsigned size, uint32_t& value) {
        cpu.core_debug().set_debugger_access(true);
        const bool ok = write ? bus.write(addr, size, value) : bus.read(addr, size, value);
        cpu.core_debug().set_debugger_access(false);
        return ok;
    }

    // --- The wire: TMS paths from Run-Test/Idle and back ---
    bool clock(bool tms, bool tdi = false) {
        const bool tdo = port.tap().tdo();
        port.tap().clock(tms, tdi);
        return tdo;
    }
    uint64_t shift(uint64_t value, unsigned bits) {
        uint64_t out = 0;
        for (unsigned i = 0; i < bits; ++i) out |= uint64_t(clock(i == bits - 1, (value >> i) & 1)) << i;
        clock(true);   // Update
        clock(false);  // Run-Test/Idle
        return out;
    }
    uint64_t scan_ir(uint32_t ir) {
        clock(true), clock(true), clock(false), clock(false);  // Select-DR, Select-IR, Capture-IR, Shift-IR
        return shift(ir, 4);
    }
    uint64_t scan_dr(uint64_t value, unsigned bits) {
        clock(true), clock(false), clock(false);  // Select-DR, Capture-DR, Shift-DR
        return shift(value, bits);
    }
    // A DPACC or APACC scan: returns ACK and the previous read's data.
    std::pair<uint8_t, uint32_t> acc(uint32_t ir, bool read, uint8_t addr, uint32_t data = 0) {
        if (port.tap().ir() != ir) scan_ir(ir);
        const uint64_t out = scan_dr(uint64_t(data) << 3 | uint64_t(addr >> 2) << 1 | read, 35);
        return {uint8_t(out & 7), uint32_t(out >> 3)};
    }
    uint32_t read_dp(uint8_t addr) {
        acc(JtagDp::kIrDpacc, true, addr);
        return acc(JtagDp::kIrDpacc, true, Dp::kRdBuff).second;
    }
    void write_dp(uint8_t addr, uint32_t value) { acc(JtagDp::kIrDpacc, false, addr, value); }
    uint32_t read_ap(uint8_t reg) {
        write_dp(Dp::kSelect, (select_ap << 24) | (reg & 0xF0));
        acc(JtagDp::kIrApacc, true, reg & 0xC);
        return acc(JtagDp::kIrDpacc, true, Dp::kRdBuff).second;
    }
    void write_ap(uint8_t reg, uint32_t value) {
        write_dp(Dp::kSelect, (select_ap << 24) | (reg & 0xF0));
        acc(JtagDp::kIrApacc, false, reg & 0xC, value);
    }
    uint32_t read_mem(uint32_t addr) {
        write_ap(MemAp::kTar, addr);
        return read_ap(MemAp::kDrw);
    }
    void write_mem(uint32_t addr, uint32_t value) {
        write_ap(MemAp::kTar, addr);
        write_ap(MemAp::kDrw, value);
    }
    void power_up() {
        write_dp(Dp::kCtrlStat, 0x50000000);
        write_ap(MemAp::kCsw, 0xA2000012);  // word, single increment
    }
    uint32_t core_register(unsigned selector) {
        write_mem(kDcrsr, selector);
        return read_mem(kDcrdr);
    }
    void halt() {
        write_mem(kDhcsr, kKey | 3);
        ASSERT_EQ(cpu.step(), Halt::DebugState);
    }

    DebugPort port;
    std::vector<bool> reset_held;
    int erases = 0;
    uint32_t select_ap = 0;
};

TEST_F(DebugPortTest, TapReadsIdcodeAfterResetAndCapturesIrAsOne) {
    EXPECT_EQ(scan_dr(0, 32), 0x4BA00477u);  // IDCODE is the instruction after reset
    EXPECT_EQ(scan_ir(JtagDp::kIrBypass), 0x1u);
    // BYPASS: one bit, so a pattern comes back delayed by one clock.
    EXPECT_EQ(scan_dr(0b1011, 5), 0b10110u);
    scan_ir(JtagDp::kIrIdcode);
    EXPECT_EQ(scan_dr(0, 32), 0x4BA00477u);
}

TEST_F(DebugPortTest, DpAcknowledgesPowerUpAndReturnsReadsOnTheNextScan) {
    write_dp(Dp::kCtrlStat, 0x50000020);
    EXPECT_EQ(read_dp(Dp::kCtrlStat), 0xF0000000u);
    EXPECT_EQ(read_dp(0), 0x4BA00477u);
    write_dp(Dp::kSelect, 0x010000F0);
    EXPECT_EQ(read_dp(Dp::kSelect), 0x010000F0u);
    const auto [ack, data] = acc(JtagDp::kIrDpacc, true, Dp::kCtrlStat);
    EXPECT_EQ(ack, kAck);
    (void)data;
}

TEST_F(DebugPortTest, ApBusErrorSetsStickyErrorWhichBlocksApAccessesUntilCleared) {
    power_up();
    EXPECT_EQ(read_mem(kUnmapped), 0u);
    EXPECT_TRUE(read_dp(Dp::kCtrlStat) & Dp::kStickyErr);
    write_mem(kRam, 0x12345678);  // ignored while STICKYERR is set
    uint32_t word = 0;
    ASSERT_TRUE(bus.read(kRam, 4, word));
    EXPECT_EQ(word, 0u);
    write_dp(Dp::kCtrlStat, 0x50000000 | Dp::kStickyErr);  // write one to clear
    EXPECT_FALSE(read_dp(Dp::kCtrlStat) & Dp::kStickyErr);
    write_mem(kRam, 0x12345678);
    EXPECT_EQ(read_mem(kRam), 0x12345678u);
}

TEST_F(DebugPortTest, MemApIncrementsWithinFourKilobytesAndUsesByteLanes) {
    power_up();
    EXPECT_EQ(read_ap(MemAp::kIdr), MemAp::kIdrValue);
    EXPECT_EQ(read_ap(MemAp::kBase), 0xE00FF003u);
    write_ap(MemAp::kTar, kRam + 0xFFC);
    write_ap(MemAp::kDrw, 0x11111111);
    EXPECT_EQ(read_ap(MemAp::kTar), kRam);  // the block's start, not 0x20001000
    write_ap(MemAp::kDrw, 0x22222222);
    EXPECT_EQ(read_mem(kRam), 0x22222222u);
    EXPECT_EQ(read_mem(kRam + 0x1000), 0u);
    // Bytes travel on the lane TAR[1:0] selects.
    write_ap(MemAp::kCsw, 0xA2000010);
    write_ap(MemAp::kTar, kRam + 1);
    write_ap(MemAp::kDrw, 0x0000AB00);
    write_ap(MemAp::kCsw, 0xA2000012);
    EXPECT_EQ(read_mem(kRam), 0x2222AB22u);
    // BD0-BD3 reach the 16-byte block TAR is in.
    write_ap(MemAp::kTar, kRam);
    write_ap(MemAp::kBd0 + 4, 0x55);
    EXPECT_EQ(read_mem(kRam + 4), 0x55u);
    // Packed transfers are refused: CSW reads back without them.
    write_ap(MemAp::kCsw, 0xA2000022);
    EXPECT_EQ(read_ap(MemAp::kCsw) & 0x30, 0u);
}

TEST_F(DebugPortTest, CtrlApResetsAndErasesAndApsBeyondReadZero) {
    power_up();
    select_ap = 1;
    EXPECT_EQ(read_ap(CtrlAp::kIdr), CtrlAp::kIdrValue);
    EXPECT_EQ(read_ap(CtrlAp::kApProtectStatus), 1u);
    write_ap(CtrlAp::kEraseAll, 1);
    EXPECT_EQ(erases, 1);
    EXPECT_EQ(read_ap(CtrlAp::kEraseAllStatus), 0u);
    write_ap(CtrlAp::kReset, 1);
    write_ap(CtrlAp::kReset, 0);
    EXPECT_EQ(reset_held, (std::vector<bool>{true, false}));
    select_ap = 2;
    EXPECT_EQ(read_ap(0xFC), 0u);  // no AP: the end of the list
}

TEST_F(DebugPortTest, RomTableListsTheCoreComponentsWithTheirIds) {
    power_up();
    const uint32_t rom = 0xE00FF000;
    EXPECT_EQ(read_mem(rom + 0xFF4), 0x10u);  // CID1: a ROM table
    const uint32_t entries[] = {0xE000E000, 0xE0001000, 0xE0002000, 0xE0000000};
    for (unsigned i = 0; i < 4; ++i) {
        const uint32_t entry = read_mem(rom + 4 * i);
        ASSERT_TRUE(entry & 1) << i;
        const uint32_t base = rom + (entry & ~0xFFFu);
        EXPECT_EQ(base, entries[i]);
        EXPECT_EQ(read_mem(base + 0xFFC), 0xB1u) << std::hex << base;
        EXPECT_EQ(read_mem(base + 0xFF4), 0xE0u) << std::hex << base;
    }
    EXPECT_EQ(read_mem(rom + 0x18), 0u);  // the end marker
}

TEST_F(DebugPortTest, HaltStopsTheCoreAndTimeUntilResumed) {
    power_up();
    write_mem(kDhcsr, 3);  // no key: ignored
    EXPECT_EQ(cpu.step(), Halt::None);
    EXPECT_TRUE(bus.write(kDhcsr, 4, kKey | 3));  // the core's own store: ignored
    EXPECT_EQ(cpu.step(), Halt::None);
    halt();
    const uint32_t pc = cpu.r[15];
    const uint64_t cycles = cpu.cycles(), instructions = cpu.instructions();
    for (int i = 0; i < 3; ++i) EXPECT_EQ(cpu.step(), Halt::DebugState);
    EXPECT_EQ(cpu.r[15], pc);
    EXPECT_EQ(cpu.cycles(), cycles);
    EXPECT_EQ(instructions, cpu.instructions());
    const uint32_t dhcsr = read_mem(kDhcsr);
    EXPECT_TRUE(dhcsr & Dhcsr::kSHalt);
    EXPECT_TRUE(dhcsr & Dhcsr::kSRegRdy);
    EXPECT_EQ(read_mem(kDfsr) & Dfsr::kHalted, Dfsr::kHalted);
    write_mem(kDhcsr, kKey | 1);
    EXPECT_EQ(cpu.step(), Halt::None);
    EXPECT_EQ(cpu.r[15], pc + 2);
}

TEST_F(DebugPortTest, CoreRegisterTransfersReachEveryKind) {
    power_up();
    halt();
    const struct {
        unsigned selector;
        uint32_t value;
    } cases[] = {{0, 0x11},        {12, 0x12},       {14, 0x14},       {15, 0x402},
                 {16, 0x01000000}, {17, 0x20007000}, {18, 0x20006000}, {20, 0x00000001},
                 {33, 0x03000000}, {64, 0x3F800000}, {95, 0x40000000}};
    for (const auto& c : cases) {
        write_mem(kDcrdr, c.value);
        write_mem(kDcrsr, c.selector | 1u << 16);
        EXPECT_EQ(core_register(c.selector), c.value) << "selector " << c.selector;
    }
    EXPECT_EQ(cpu.r[15], 0x402u);
    EXPECT_EQ(cpu.sp_main(), 0x20007000u);
    EXPECT_EQ(cpu.s[31], 0x40000000u);
    EXPECT_EQ(cpu.mrs(16), 1u);  // PRIMASK from the special-register word
}

TEST_F(DebugPortTest, StepRunsOneInstructionAndHaltsAgain) {
    power_up();
    halt();
    const uint32_t pc = cpu.r[15];
    write_mem(kDhcsr, kKey | 1 | 4);  // C_STEP
    EXPECT_EQ(cpu.step(), Halt::DebugState);
    EXPECT_EQ(cpu.step(), Halt::DebugState);
    EXPECT_EQ(cpu.r[15], pc + 2);
    EXPECT_TRUE(read_mem(kDhcsr) & Dhcsr::kSRetireSt);
}

TEST_F(DebugPortTest, BkptAndFpbComparatorHaltWithDebugEnabled) {
    code(kThread, {kNop, kBkpt, kNop, kNop, kBSelf});
    power_up();
    write_mem(kDhcsr, kKey | 1);
    EXPECT_EQ(cpu.step(), Halt::None);
    EXPECT_EQ(cpu.step(), Halt::DebugState);
    EXPECT_EQ(cpu.r[15], kThread + 2);  // at the BKPT
    EXPECT_EQ(read_mem(kDfsr), Dfsr::kBkpt);
    write_mem(kDfsr, Dfsr::kBkpt);
    // An FPB comparator on the upper halfword of the word at kThread + 4.
    write_mem(Fpb::kBase, Fpb::kKey | Fpb::kEnable);
    write_mem(Fpb::kBase + Fpb::kComp0, 2u << 30 | (kThread + 4) | 1);
    write_mem(kDcrdr, kThread + 4);
    write_mem(kDcrsr, 15 | 1u << 16);
    write_mem(kDhcsr, kKey | 1);
    EXPECT_EQ(cpu.step(), Halt::None);  // kThread + 4: the lower halfword does not match
    EXPECT_EQ(cpu.step(), Halt::DebugState);
    EXPECT_EQ(cpu.r[15], kThread + 6);
    EXPECT_EQ(read_mem(kDfsr), Dfsr::kBkpt);
}

TEST_F(DebugPortTest, HardFaultCatchHaltsAtTheHandlerOnlyWhenAsked) {
    code(kThread, {kUdf, kNop});
    power_up();
    write_mem(kDhcsr, kKey | 1);
    write_mem(kDemcr, VectorCatch::kBusErr);  // another catch: the UDF's HardFault runs
    run_to_handler(exc::kHardFault);
    EXPECT_EQ(cpu.step(), Halt::None);
    cpu.reset();
    write_mem(kDemcr, VectorCatch::kHardErr);
    Halt halt = Halt::None;
    for (int i = 0; i < 5 && halt == Halt::None; ++i) halt = cpu.step();
    EXPECT_EQ(halt, Halt::DebugState);
    EXPECT_EQ(cpu.r[15], handler_address(exc::kHardFault));
    EXPECT_TRUE(read_mem(kDfsr) & Dfsr::kVCatch);
}

TEST_F(DebugPortTest, DwtComparatorHaltsAfterTheMatchingAccessOnly) {
    // ldr r0, [r1] twice, then str r0, [r1]: a write watch on the word's
    // upper halfword lets the loads pass and halts after the store.
    code(kThread, {kLdrR0R1, kLdrR0R1, kStrR0R1, kNop, kBSelf});
    cpu.r[1] = kRam + 0x100;
    power_up();
    write_mem(kDhcsr, kKey | 1);
    write_mem(Dwt::kBase + Dwt::kComp0, kRam + 0x102);
    write_mem(Dwt::kBase + Dwt::kComp0 + 4, 1);  // MASK: the halfword
    write_mem(Dwt::kBase + Dwt::kComp0 + 8, Dwt::kWatchWrite);
    EXPECT_EQ(cpu.step(), Halt::None);
    EXPECT_EQ(cpu.step(), Halt::None);
    EXPECT_EQ(cpu.step(), Halt::DebugState);
    EXPECT_EQ(cpu.r[15], kThread + 6);  // after the store
    EXPECT_EQ(read_mem(kDfsr), Dfsr::kDwtTrap);
    EXPECT_TRUE(read_mem(Dwt::kBase + Dwt::kComp0 + 8) & Dwt::kMatched);
    EXPECT_FALSE(read_mem(Dwt::kBase + Dwt::kComp0 + 8) & Dwt::kMatched);  // cleared by the read
    // Disabled, the comparator lets the core's memory hook go.
    write_mem(Dwt::kBase + Dwt::kComp0 + 8, 0);
    EXPECT_FALSE(cpu.on_memory);
}

TEST_F(DebugPortTest, MaskIntsHoldsInterruptsOffWhileStepping) {
    power_up();
    halt();
    pend_irq(3);
    write_mem(kDhcsr, kKey | 1 | 4 | 8);  // C_STEP with C_MASKINTS
    EXPECT_EQ(cpu.step(), Halt::DebugState);
    EXPECT_EQ(cpu.ipsr(), 0u);
    write_mem(kDhcsr, kKey | 1);  // resumed without it: the interrupt is taken
    run_to_handler(exc::kIrq0 + 3);
}

TEST_F(DebugPortTest, VectorCatchHaltsAtTheResetVectorAndSurvivesTheReset) {
    power_up();
    write_mem(kDhcsr, kKey | 1);
    write_mem(kDemcr, VectorCatch::kCoreReset | Scb::kTrcEna);
    write_mem(kAircr, 0x05FA0004);
    EXPECT_EQ(cpu.step(), Halt::SystemReset);
    bus.reset_devices();
    cpu.reset();
    EXPECT_EQ(cpu.step(), Halt::DebugState);
    EXPECT_EQ(cpu.r[15], kThread);
    EXPECT_EQ(read_mem(kDemcr), VectorCatch::kCoreReset | Scb::kTrcEna);
    EXPECT_TRUE(read_mem(kDfsr) & Dfsr::kVCatch);
    EXPECT_TRUE(read_mem(kDhcsr) & Dhcsr::kSResetSt);
    EXPECT_FALSE(read_mem(kDhcsr) & Dhcsr::kSResetSt);  // cleared by the read
    // VECTRESET asks for the core's reset alone.
    write_mem(kAircr, 0x05FA0001);
    EXPECT_EQ(cpu.step(), Halt::CoreReset);
}

}  // namespace
}  // namespace sim::test
