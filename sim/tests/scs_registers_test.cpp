// SCS registers as the program sees them: reset values, the NVIC banks and
// priority bytes, ICSR, AIRCR with its key, SHCSR, write-1-to-clear status,
// STIR, and the privilege the whole space requires.
#include "cpu_fixture.h"
#include "cpu/dwt.h"

namespace sim::test {
namespace {

// Registers are reached by their offset from Scs::kBase, with scs and set_scs or narrower bus
// writes, and each test checks what reads back or the state it leaves in the NVIC, the SCB or the
// core. Where the core's own access matters, as for a reset request or privilege, the test puts
// instructions at 0x800 and steps the core through them.
TEST_F(CoreTest, ScsRegistersHaveTheirResetValues) {
    const struct {
        uint32_t offset, value;
    } cases[] = {
        {0x004, 1},    // ICTR: 64 lines
        {0x010, 0x4},  // SYST_CSR: processor clock
        {0x014, 0},     {0x018, 0},          {0x01C, 0xC0000000}, {0x100, 0},     {0x200, 0},
        {0x300, 0},     {0x400, 0},          {0xD00, 0x410FC241},                  // CPUID
        {0xD04, 0x800},                                                            // ICSR: RETTOBASE, nothing active
        {0xD08, 0},     {0xD0C, 0xFA050000}, {0xD10, 0},          {0xD14, 0x200},  // CCR: STKALIGN
        {0xD18, 0},     {0xD1C, 0},          {0xD20, 0},          {0xD24, 0},     {0xD28, 0},
        {0xD2C, 0},     {0xD30, 0},          {0xD88, 0},          {0xDFC, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(scs(c.offset), c.value) << std::hex << "offset " << c.offset;
    uint32_t dwt_ctrl = 0;
    ASSERT_TRUE(bus.read(Dwt::kBase, 4, dwt_ctrl));
    EXPECT_EQ(dwt_ctrl, Dwt::kCtrlReset);
}

TEST_F(CoreTest, NvicBanksSetAndClearByBit) {
    set_scs(0x104, 0x80000001);  // ISER1: IRQ 32 and 63
    EXPECT_EQ(scs(0x104), 0x80000001u);
    // The clear-enable bank reads back the same enable bits as the set-enable bank.
    EXPECT_EQ(scs(0x184), 0x80000001u);
    // Writing 1 to bit 0 disables IRQ 32 alone; IRQ 63 keeps its enable because its bit is written
    // as 0.
    set_scs(0x184, 0x1);
    EXPECT_EQ(scs(0x104), 0x80000000u);
    set_scs(0x108, ~0u);  // beyond the implemented lines
    EXPECT_EQ(scs(0x108), 0u);
    // Bit 4 of the second pending bank is IRQ 32 + 4 = 36.
    set_scs(0x204, 0x10);
    EXPECT_TRUE(nvic().pending(exc::kIrq0 + 36));
    set_scs(0x284, 0x10);
    EXPECT_FALSE(nvic().pending(exc::kIrq0 + 36));
}

TEST_F(CoreTest, PriorityBytesKeepOnlyTheImplementedBits) {
    // Offset 0x405 is byte 1 of the word at 0x404, so 0xFF, cut to its top three bits, reads back
    // as 0xE0 in bits 8-15.
    ASSERT_TRUE(bus.write(Scs::kBase + 0x405, 1, 0xFF));  // IRQ 5
    EXPECT_EQ(scs(0x404), 0x0000E000u);
    // Each byte is masked with 0xE0: 0x12 gives 0x00, 0x34 gives 0x20, 0x56 gives 0x40 and 0x78
    // gives 0x60.
    set_scs(0x408, 0x12345678);
    EXPECT_EQ(scs(0x408), 0x00204060u);
    ASSERT_TRUE(bus.write(Scs::kBase + 0xD22, 1, 0xC0));  // SHPR3: PendSV
    EXPECT_EQ(nvic().priority(exc::kPendSv), 0xC0);
    set_scs(0xD1C, 0xFFFFFFFF);  // SHPR2: only SVCall exists
    EXPECT_EQ(scs(0xD1C), 0xE0000000u);
    // With all eight bits implemented the same word survives whole. It is written again, so the
    // check does not depend on what the narrower write stored.
    nvic().set_priority_bits(8);
    set_scs(0x408, 0x12345678);
    EXPECT_EQ(scs(0x408), 0x12345678u);
}

TEST_F(CoreTest, IcsrPendsAndReportsTheExceptionState) {
    set_scs(0xD04, 1u << 28);  // PENDSVSET
    EXPECT_EQ(scs(0xD04) & (1u << 28), 1u << 28);
    // Bits 12-20 hold the number of the pending exception.
    EXPECT_EQ((scs(0xD04) >> 12) & 0x1FF, exc::kPendSv);
    set_scs(0xD04, 1u << 27);  // PENDSVCLR
    EXPECT_EQ(scs(0xD04) & (1u << 28), 0u);
    set_scs(0xD04, 1u << 26);  // PENDSTSET
    EXPECT_TRUE(nvic().pending(exc::kSysTick));
    set_scs(0xD04, 1u << 25);
    EXPECT_FALSE(nvic().pending(exc::kSysTick));

    pend_irq(1, 0x80);
    EXPECT_EQ(scs(0xD04) & (1u << 22), 1u << 22);  // ISRPENDING
    run_to_handler(exc::kIrq0 + 1);
    EXPECT_EQ(scs(0xD04) & 0x1FF, exc::kIrq0 + 1);
    EXPECT_EQ(scs(0xD04) & (1u << 11), 1u << 11);  // RETTOBASE: the only active one
    EXPECT_EQ(scs(0x300), 0x2u);                   // IABR
    // 0x40 is more urgent than 0x80, so IRQ 0 preempts the handler of IRQ 1; with two exceptions
    // active RETTOBASE must read 0.
    pend_irq(0, 0x40);
    run_to_handler(exc::kIrq0);
    EXPECT_EQ(scs(0xD04) & (1u << 11), 0u);
}

TEST_F(CoreTest, AircrNeedsItsKey) {
    // Without 0x05FA in the upper half the write is dropped. Reads show 0xFA05 there instead, so a
    // value read back cannot serve as a keyed write.
    set_scs(0xD0C, 3u << 8);
    EXPECT_EQ(scs(0xD0C), 0xFA050000u);
    set_scs(0xD0C, 0x05FA0000 | 3u << 8);
    EXPECT_EQ(scs(0xD0C), 0xFA050300u);
    EXPECT_EQ(nvic().prigroup(), 3u);
    // Bit 2 would request a reset, but the step that follows must see none.
    ASSERT_TRUE(bus.write(Scs::kBase + 0xD0C, 2, 0x0004));  // no key in a halfword
    EXPECT_EQ(cpu.step(), Halt::None);
}

TEST_F(CoreTest, SysResetReqAsksTheMachineForAReset) {
    code(0x800, {kStrR0R1, kNop});
    cpu.r[0] = 0x05FA0004;
    cpu.r[1] = Scs::kBase + 0xD0C;
    cpu.bx_write_pc(0x801);
    EXPECT_EQ(cpu.step(), Halt::SystemReset);
    // The request is reported once; the next step runs the NOP as usual.
    EXPECT_EQ(cpu.step(), Halt::None);
}

TEST_F(CoreTest, StatusRegistersClearByWritingOne) {
    scb().cfsr = cfsr::kUndefInstr | cfsr::kPreciseErr | cfsr::kBfarValid;
    scb().hfsr = Scb::kForced | Scb::kVectTbl;
    // This byte is bits 8-15 of CFSR, so bit 1 here is bit 9 of the word.
    ASSERT_TRUE(bus.write(Scs::kBase + 0xD29, 1, 0x02));  // BFSR byte: PRECISERR
    EXPECT_EQ(scs(0xD28), cfsr::kUndefInstr | cfsr::kBfarValid);
    set_scs(0xD28, 0);
    EXPECT_EQ(scs(0xD28), cfsr::kUndefInstr | cfsr::kBfarValid);
    set_scs(0xD28, ~0u);
    EXPECT_EQ(scs(0xD28), 0u);
    set_scs(0xD2C, Scb::kForced);
    EXPECT_EQ(scs(0xD2C), Scb::kVectTbl);
}

TEST_F(CoreTest, ShcsrShowsEnablesPendingAndActiveSystemHandlers) {
    set_scs(0xD24, 1u << 18 | 1u << 15);  // USGFAULTENA, SVCALLPENDED
    EXPECT_TRUE(nvic().enabled(exc::kUsageFault));
    run_to_handler(exc::kSvCall);
    // Taking the exception moves SVCall from pended (bit 15) to active (bit 7); the enable bit
    // stays.
    EXPECT_EQ(scs(0xD24), 1u << 18 | 1u << 7);  // SVCALLACT, no longer pended
}

TEST_F(CoreTest, StirPendsAnInterrupt) {
    // The value is an interrupt number, not a mask.
    set_scs(0xF00, 7);
    EXPECT_TRUE(nvic().pending(exc::kIrq0 + 7));
    // Clears IRQ 7 first, so that anything still pending afterwards could only come from the write
    // of 64.
    set_scs(0x280, ~0u);
    set_scs(0xF00, 64);  // no such line
    EXPECT_FALSE(nvic().any_irq_pending());
}

TEST_F(CoreTest, UnprivilegedCodeCannotChangeMasksNorReachTheScsExceptStir) {
    // An enabled BusFault is taken by its own handler; disabled, it would escalate to HardFault.
    set_scs(0xD24, 1u << 17);  // BUSFAULTENA
    code(0x800, {kStrR0R1, kLdrR0R1});
    cpu.r[0] = 3;
    cpu.r[1] = Scs::kBase + 0xF00;
    scb().ccr |= Scb::kUserSetMPend;
    // Privilege has to go first, since the mask writes below are meant to be refused.
    cpu.msr(20, 0, 1);  // nPRIV
    cpu.msr(16, 0, 1);  // ignored without privilege, as is CPS
    cpu.cps(true, true, true);
    EXPECT_EQ(cpu.mrs(16) | cpu.mrs(19), 0u);
    cpu.bx_write_pc(0x801);
    ASSERT_EQ(cpu.step(), Halt::None);
    EXPECT_TRUE(nvic().pending(exc::kIrq0 + 3));
    set_scs(0x280, ~0u);
    run_to_handler(exc::kBusFault);
    EXPECT_EQ(scs(0xD28), cfsr::kPreciseErr | cfsr::kBfarValid);
    // The stacked PC lies 24 bytes into the frame. 0x802 is the load, so the store at 0x800 went
    // through and only the read of STIR faulted.
    EXPECT_EQ(peek(cpu.r[13] + 24), 0x802u);
}

}  // namespace
}  // namespace sim::test
