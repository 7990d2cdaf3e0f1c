// Faults: the status bits each cause sets, escalation to HardFault, lockup,
// faults while stacking and unstacking, EXC_RETURN validity, INVSTATE, the
// vector table read and BKPT.
#include "cpu_fixture.h"

#include <string>

namespace sim::test {
namespace {

// Bits 16 to 18 of SHCSR. With them clear these three faults escalate to HardFault, so a test that
// waits for one of the specific handlers writes this mask before it provokes the fault.
constexpr uint32_t kShcsrEnables = 7u << 16;  // MemManage, BusFault, UsageFault
// Offsets into the System Control Space. CFSR packs the MemManage, BusFault and UsageFault status
// fields into one word, so comparing it whole also proves that no second cause was recorded.
constexpr uint32_t kShcsr = 0xD24, kCfsr = 0xD28, kHfsr = 0xD2C, kBfar = 0xD38;

// One cause of a synchronous fault. Each row runs three times: with the fault enabled, with it
// escalated to HardFault, and again inside HardFault.
struct FaultCase {
    const char* name;
    uint32_t pc;  // where the faulting instruction is
    // Zero plants no code: those rows branch to an address where the fetch itself has to fail.
    uint16_t insn;
    uint32_t r1;  // address operand of loads and stores
    uint32_t ccr_set;
    bool arm;  // false: branch there with bit 0 clear (T bit clear)
    // The exception expected when its handler is enabled. The escalation and lockup tests do not
    // use it, since HardFault takes its place there.
    unsigned fault;
    uint32_t cfsr;
};

// Sets the core up to execute the row's instruction next. The tests add the enables or a changed
// vector, then step the core.
class FaultTest : public CoreTest, public ::testing::WithParamInterface<FaultCase> {
protected:
    // Does not step the core, so the fault arises in the caller's run and the caller can choose
    // beforehand where it will be taken.
    void start() {
        const FaultCase& c = GetParam();
        if (c.insn) code(c.pc, {c.insn});
        cpu.r[1] = c.r1;
        scb().ccr |= c.ccr_set;
        // Bit 0 of the target becomes the T bit and is not part of the address: 0x801 executes at
        // 0x800 in Thumb state, while plain 0x800 branches to the same place with T clear and
        // faults there.
        cpu.bx_write_pc(c.pc | (c.arm ? 1 : 0));
    }
};

// HFSR staying zero shows that the fault was taken directly and not by escalation.
TEST_P(FaultTest, EnabledFaultIsTakenWithItsStatusBitsAndReturnsToTheFaultingInstruction) {
    const FaultCase& c = GetParam();
    set_scs(kShcsr, kShcsrEnables);
    start();
    run_to_handler(c.fault);
    EXPECT_EQ(scs(kCfsr), c.cfsr);
    EXPECT_EQ(scs(kHfsr), 0u);
    // The exception frame is eight words from SP up: r0, r1, r2, r3, r12, LR, return address,
    // xPSR. The return address is thus at +24 and the stacked xPSR at +28, offsets the tests below
    // use as well.
    EXPECT_EQ(peek(cpu.r[13] + 24), c.pc);
    // BFAR means something only while its valid bit is set. The rows that expect the bit access
    // memory through r1, so r1 is the address to find.
    if (c.cfsr & cfsr::kBfarValid) {
        EXPECT_EQ(scs(kBfar), c.r1);
    }
}

// SHCSR is left alone here, so the configurable fault cannot be taken itself. Its cause must still
// show in CFSR, next to FORCED alone in HFSR.
TEST_P(FaultTest, DisabledFaultEscalatesToHardFaultKeepingItsStatusBits) {
    const FaultCase& c = GetParam();
    start();
    run_to_handler(exc::kHardFault);
    EXPECT_EQ(scs(kCfsr), c.cfsr);
    EXPECT_EQ(scs(kHfsr), Scb::kForced);
    EXPECT_EQ(peek(cpu.r[13] + 24), c.pc);
}

// The first fault escalates into HardFault, whose handler is the same faulting address. That
// second fault occurs at priority -1, where HardFault cannot preempt itself, so the core locks up
// with IPSR still naming HardFault.
TEST_P(FaultTest, FaultInHardFaultLocksUp) {
    const FaultCase& c = GetParam();
    poke(4 * exc::kHardFault, c.pc | (c.arm ? 1 : 0));  // the handler faults the same way
    start();
    // The budget may exceed what is needed because run() stops at the first halt. The extra step
    // at the end checks that lockup persists.
    EXPECT_EQ(run(4), Halt::Lockup);
    EXPECT_TRUE(cpu.locked_up());
    EXPECT_EQ(cpu.ipsr(), exc::kHardFault);
    EXPECT_EQ(cpu.step(), Halt::Lockup);
}

// The two fetch rows differ by region: 0x60000000 may hold code but nothing answers, giving a bus
// error, while 0x40000000 is execute-never in the default memory map, giving a MemManage fault
// before the bus matters. The unaligned row needs UNALIGN_TRP, as a plain word load at kRam + 2
// would otherwise succeed.
INSTANTIATE_TEST_SUITE_P(
    Causes, FaultTest,
    ::testing::Values(FaultCase{"undefined", 0x800, kUdf, 0, 0, true, exc::kUsageFault, cfsr::kUndefInstr},
                      FaultCase{"load_unmapped", 0x800, kLdrR0R1, kUnmapped + 8, 0, true, exc::kBusFault,
                                cfsr::kPreciseErr | cfsr::kBfarValid},
                      FaultCase{"store_unmapped_code_region", 0x800, kStrR0R1, 0x10000000, 0, true, exc::kBusFault,
                                cfsr::kPreciseErr | cfsr::kBfarValid},
                      FaultCase{"unaligned_trapped", 0x800, kLdrR0R1, kRam + 2, Scb::kUnalignTrp, true,
                                exc::kUsageFault, cfsr::kUnaligned},
                      FaultCase{"fetch_unmapped", 0x60000000, 0, 0, 0, true, exc::kBusFault, cfsr::kIbusErr},
                      FaultCase{"fetch_execute_never", 0x40000000, 0, 0, 0, true, exc::kMemManage, cfsr::kIaccViol},
                      FaultCase{"thumb_bit_clear", 0x800, kNop, 0, 0, false, exc::kUsageFault, cfsr::kInvState}),
    [](const auto& info) { return std::string(info.param.name); });

// A failing store and whether its error must be precise, which depends on the region of the
// address and on DISDEFWBUF.
struct StoreErrorCase {
    const char* name;
    uint32_t addr;
    // Sets a bit in the auxiliary control register at offset 0x008 that turns write buffering off,
    // so a store that is otherwise buffered faults precisely.
    bool disdefwbuf;
    bool precise;
};

class StoreErrorTest : public CoreTest, public ::testing::WithParamInterface<StoreErrorCase> {
protected:
};

// A store whose bus error comes back through the write buffer completes,
// and the BusFault follows a few cycles later without an address.
TEST_P(StoreErrorTest, BufferedStoresFaultImpreciselyAfterCompleting) {
    const StoreErrorCase& c = GetParam();
    set_scs(kShcsr, kShcsrEnables);
    if (c.disdefwbuf) set_scs(0x008, Scb::kDisDefWBuf);
    // The ADDS instructions count in r2 how far execution got past the store, and the final branch
    // to itself holds the core there should the fault come later still.
    code(0x800, {0x6008 /* str r0, [r1] */, 0x3201 /* adds r2, #1 */, 0x3201, 0x3201, 0x3201, kBSelf});
    cpu.r[1] = c.addr;
    cpu.r[2] = 0;
    cpu.bx_write_pc(0x801);
    run_to_handler_with_events(exc::kBusFault);
    const uint32_t stacked_pc = peek(cpu.r[13] + 24);
    if (c.precise) {
        EXPECT_EQ(scs(kCfsr), cfsr::kPreciseErr | cfsr::kBfarValid);
        EXPECT_EQ(scs(kBfar), c.addr);
        EXPECT_EQ(stacked_pc, 0x800u);
        EXPECT_EQ(peek(cpu.r[13] + 8), 0u);  // stacked r2: nothing after the store ran
    } else {
        // BFARVALID must be clear too, because the address is lost by the time the error returns.
        // Each ADDS is two bytes long and adds one: a stacked PC of 0x806 means those at 0x802 and
        // 0x804 ran, so the stacked r2 must be (0x806 - 0x802) / 2 = 2.
        EXPECT_EQ(scs(kCfsr), cfsr::kImpreciseErr);
        EXPECT_GT(stacked_pc, 0x802u);
        EXPECT_EQ(peek(cpu.r[13] + 8), (stacked_pc - 0x802) / 2);  // each ADDS before it ran
    }
}

// SRAM, peripheral and external device stores go through the buffer. Stores to the code region and
// to the vendor system region do not, so they are precise even with DISDEFWBUF clear.
INSTANTIATE_TEST_SUITE_P(Regions, StoreErrorTest,
                         ::testing::Values(StoreErrorCase{"sram", kUnmapped, false, false},
                                           StoreErrorCase{"peripheral", 0x40000000, false, false},
                                           StoreErrorCase{"external_device", 0xA0000000, false, false},
                                           StoreErrorCase{"sram_with_disdefwbuf", kUnmapped, true, true},
                                           StoreErrorCase{"code", 0x10000000, false, true},
                                           StoreErrorCase{"vendor_system", 0xE0100000, false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Escalation works for the late fault as well: HardFault is entered after the store has completed,
// and CFSR still says imprecise.
TEST_F(CoreTest, ImpreciseBusFaultWithBusFaultDisabledIsAForcedHardFault) {
    code(0x800, {0x6008, kNop, kNop, kNop, kBSelf});
    cpu.r[1] = kUnmapped;
    cpu.bx_write_pc(0x801);
    run_to_handler_with_events(exc::kHardFault);
    EXPECT_EQ(scs(kCfsr), cfsr::kImpreciseErr);
    EXPECT_EQ(scs(kHfsr), Scb::kForced);
}

// Memory is little-endian, so from kRam the bytes are 11 22 33 44 55 66 77 88. The word at offset
// 2 is made of 33 44 55 66 and reads as 0x66554433.
TEST_F(CoreTest, UnalignedLoadWithoutTrapReadsTheBytes) {
    poke(kRam, 0x44332211);
    poke(kRam + 4, 0x88776655);
    cpu.r[1] = kRam + 2;
    code(0x800, {kLdrR0R1});
    cpu.bx_write_pc(0x801);
    ASSERT_EQ(cpu.step(), Halt::None);
    EXPECT_EQ(cpu.r[0], 0x66554433u);
}

// Calls the core's read directly, with UNALIGN_TRP clear. The access is refused and its cause
// recorded at once, but no step follows, so no handler is entered.
TEST_F(CoreTest, StrictAccessFaultsWhenUnalignedEvenWithoutTrap) {
    uint32_t value;
    EXPECT_FALSE(cpu.read(kRam + 2, 4, value, Align::Strict));
    EXPECT_EQ(scb().cfsr, cfsr::kUnaligned);
}

// Unlike a fault, SVC stacks the address after itself; otherwise returning from the handler would
// execute the same SVC again.
TEST_F(CoreTest, SvcReturnsToTheNextInstruction) {
    code(0x800, {kSvc, kNop});
    cpu.bx_write_pc(0x801);
    run_to_handler(exc::kSvCall);
    EXPECT_EQ(peek(cpu.r[13] + 24), 0x802u);
}

// An exception must be strictly more urgent than the current priority to preempt. The escalated
// SVC keeps its own return address, 0x802, and leaves CFSR empty because no configurable fault
// occurred.
TEST_F(CoreTest, SvcThatCannotPreemptEscalatesToHardFault) {
    code(0x800, {kSvc});
    cpu.bx_write_pc(0x801);
    cpu.cps(true, true, false);  // PRIMASK: execution priority 0, SVC's priority
    run_to_handler(exc::kHardFault);
    EXPECT_EQ(scs(kHfsr), Scb::kForced);
    EXPECT_EQ(scs(kCfsr), 0u);
    EXPECT_EQ(peek(cpu.r[13] + 24), 0x802u);
}

// FAULTMASK raises execution priority to -1, which is HardFault's own, so the undefined
// instruction has nowhere to escalate to.
TEST_F(CoreTest, FaultWithFaultmaskSetLocksUp) {
    code(0x800, {kUdf});
    cpu.bx_write_pc(0x801);
    cpu.cps(true, false, true);
    EXPECT_EQ(run(2), Halt::Lockup);
}

// NMI runs at priority -2, above HardFault, so a fault in its handler cannot be taken at all. IPSR
// keeps naming NMI, since HardFault was never entered.
TEST_F(CoreTest, FaultInNmiLocksUp) {
    code(handler_address(exc::kNmi), {kUdf});
    set_scs(0xD04, 1u << 31);  // NMIPENDSET
    EXPECT_EQ(run(4), Halt::Lockup);
    EXPECT_EQ(cpu.ipsr(), exc::kNmi);
}

// With BFHFNMIGN set, a load that fails on the bus at priority -1 or above is ignored. FAULTMASK
// supplies that priority. r0 starts nonzero so that the zero read back is seen to come from the
// load, and the PC moves on as after a success.
TEST_F(CoreTest, BfhfnmignLetsPriorityMinusOneHandlersProbeWithoutFaulting) {
    code(0x800, {kLdrR0R1, kNop});
    cpu.r[0] = 0x1234;
    cpu.r[1] = kUnmapped;
    scb().ccr |= Scb::kBfHfNmIgn;
    cpu.cps(true, false, true);
    cpu.bx_write_pc(0x801);
    ASSERT_EQ(cpu.step(), Halt::None);
    EXPECT_EQ(cpu.r[0], 0u);
    EXPECT_EQ(cpu.r[15], 0x802u);
    EXPECT_EQ(scs(kCfsr), 0u);
}

// The frame would be pushed just below an SP in unmapped memory. The resulting BusFault is more
// urgent than the interrupt at 0x80 and goes first, leaving the interrupt pending. LR still
// describes the interrupted state: Thread mode on the main stack.
TEST_F(CoreTest, StackingFaultIsABusFaultTakenBeforeTheInterrupt) {
    set_scs(kShcsr, kShcsrEnables);
    cpu.r[13] = kUnmapped + 0x100;
    pend_irq(0, 0x80);
    run_to_handler(exc::kBusFault);
    EXPECT_EQ(scs(kCfsr), cfsr::kStkErr);
    EXPECT_TRUE(nvic().pending(exc::kIrq0));
    EXPECT_EQ(cpu.r[14], 0xFFFFFFF9u);
}

// With BusFault disabled the stacking error takes the usual escalation path, and STKERR still
// names the original cause.
TEST_F(CoreTest, StackingFaultEscalatesWhenBusFaultIsDisabled) {
    cpu.r[13] = kUnmapped + 0x100;
    pend_irq(0, 0x80);
    run_to_handler(exc::kHardFault);
    EXPECT_EQ(scs(kCfsr), cfsr::kStkErr);
    EXPECT_EQ(scs(kHfsr), Scb::kForced);
}

// One step covers both the handler's failing return and the entry to BusFault. The interrupt
// counts as finished although its frame could not be popped.
TEST_F(CoreTest, UnstackingFaultTailChainsIntoBusFaultWithTheSameExcReturn) {
    set_scs(kShcsr, kShcsrEnables);
    // Register 9 is PSP and register 20 is CONTROL, whose value 2 selects PSP for Thread mode. The
    // interrupt frame therefore lands on the process stack, and EXC_RETURN is 0xFFFFFFFD, not
    // 0xFFFFFFF9.
    cpu.msr(9, 0, 0x20004000);
    cpu.msr(20, 0, 2);
    pend_irq(0, 0x80);
    run_to_handler(exc::kIrq0);
    cpu.msr(9, 0, kUnmapped);  // the handler corrupts PSP
    ASSERT_EQ(cpu.step(), Halt::None);
    EXPECT_EQ(cpu.ipsr(), exc::kBusFault);
    EXPECT_EQ(cpu.r[15], handler_address(exc::kBusFault));
    EXPECT_EQ(scs(kCfsr), cfsr::kUnstkErr);
    EXPECT_EQ(cpu.r[14], 0xFFFFFFFDu);
    EXPECT_FALSE(nvic().active(exc::kIrq0));
}

// A value placed in LR before the handler returns, the state it is used in, and whether the core
// must accept it.
struct ReturnCase {
    const char* name;
    uint32_t exc_return;
    bool nested;  // another exception is active below the returning one
    // Sets NONBASETHRDENA, which allows a return to Thread mode while another exception is still
    // active.
    bool nonbasethrdena;
    bool valid;
};

class ExcReturnTest : public CoreTest, public ::testing::WithParamInterface<ReturnCase> {};

// A refused return still deactivates the returning interrupt, but pops nothing: the UsageFault
// starts on the same frame, with SP unchanged and the refused value in LR.
TEST_P(ExcReturnTest, InvalidReturnTailChainsIntoAnInvpcUsageFaultOnTheSameFrame) {
    const ReturnCase& c = GetParam();
    set_scs(kShcsr, kShcsrEnables);
    if (c.nonbasethrdena) scb().ccr |= Scb::kNonBaseThrdEna;
    if (c.nested) {
        // The less urgent interrupt has to be entered first. IRQ 0 at 0x80 can then preempt IRQ 1
        // at 0xC0, because lower values are more urgent.
        pend_irq(1, 0xC0);
        run_to_handler(exc::kIrq0 + 1);
    }
    pend_irq(0, 0x80);
    run_to_handler(exc::kIrq0);
    const uint32_t sp = cpu.r[13];
    // A low nibble of 1 returns to Handler mode and needs the frame as stacked, with IRQ 1 in its
    // IPSR field. For the others the low nine bits are cleared, so that a mismatched IPSR does not
    // decide the outcome in place of the rule under test.
    if (c.nested && (c.exc_return & 0xF) != 1)
        poke(sp + 28, peek(sp + 28) & ~0x1FFu);  // a Thread-mode frame, as such a return needs
    cpu.r[14] = c.exc_return;
    ASSERT_EQ(cpu.step(), Halt::None);
    if (c.valid) {
        EXPECT_FALSE(nvic().active(exc::kIrq0));
        EXPECT_EQ(scs(kCfsr), 0u);
        return;
    }
    EXPECT_EQ(cpu.ipsr(), exc::kUsageFault);
    EXPECT_EQ(cpu.r[15], handler_address(exc::kUsageFault));
    EXPECT_EQ(scs(kCfsr), cfsr::kInvPc);
    EXPECT_FALSE(nvic().active(exc::kIrq0));
    EXPECT_EQ(nvic().active(exc::kIrq0 + 1), c.nested);
    EXPECT_EQ(cpu.r[13], sp);
    EXPECT_EQ(cpu.r[14], c.exc_return);
}

// Low nibbles 1, 9 and D are the defined ones, and the bits above must be ones: 0xFFFFFEF9 ends
// correctly but has bit 8 clear. The last two rows differ only in NONBASETHRDENA, which alone
// turns the refusal into a valid return.
INSTANTIATE_TEST_SUITE_P(Values, ExcReturnTest,
                         ::testing::Values(ReturnCase{"thread_main", 0xFFFFFFF9, false, false, true},
                                           ReturnCase{"handler", 0xFFFFFFF1, true, false, true},
                                           ReturnCase{"low_nibble_5", 0xFFFFFFF5, false, false, false},
                                           ReturnCase{"low_nibble_0", 0xFFFFFFF0, false, false, false},
                                           ReturnCase{"low_nibble_b", 0xFFFFFFFB, false, false, false},
                                           ReturnCase{"middle_bits_clear", 0xFFFFFEF9, false, false, false},
                                           ReturnCase{"thread_with_nested_active", 0xFFFFFFF9, true, false, false},
                                           ReturnCase{"thread_with_nested_allowed", 0xFFFFFFF9, true, true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// An EXC_RETURN that is well formed in itself, and the exception number written into the frame to
// contradict it.
struct IpsrMismatchCase {
    const char* name;
    uint32_t exc_return;
    unsigned stacked_ipsr;
};

class IpsrMismatchTest : public CoreTest, public ::testing::WithParamInterface<IpsrMismatchCase> {};

// The frame's IPSR contradicts the mode EXC_RETURN names: the frame is popped,
// pushed again where it was, and the UsageFault sees the refused EXC_RETURN.
TEST_P(IpsrMismatchTest, FrameIsPushedAgainAndUsageFaultSeesTheRefusedExcReturn) {
    const IpsrMismatchCase& c = GetParam();
    set_scs(kShcsr, kShcsrEnables);
    // Without this the Thread-mode rows would already be refused because IRQ 1 is active, and the
    // check of the frame's IPSR would never be reached.
    scb().ccr |= Scb::kNonBaseThrdEna;
    pend_irq(1, 0xC0);
    run_to_handler(exc::kIrq0 + 1);
    pend_irq(0, 0x80);
    run_to_handler(exc::kIrq0);
    const uint32_t frame = cpu.r[13];
    // A marker value: finding it in the live r0 afterwards proves that the frame really was popped
    // before the return was refused.
    poke(frame, 0x5A5A0000);  // stacked r0
    poke(frame + 28, (peek(frame + 28) & ~0x1FFu) | c.stacked_ipsr);
    uint32_t words[8];
    // Taken after both pokes, so that the frame pushed again can be compared word by word with
    // what was popped.
    for (unsigned i = 0; i < 8; ++i) words[i] = peek(frame + 4 * i);
    cpu.r[14] = c.exc_return;
    ASSERT_EQ(cpu.step(), Halt::None);
    EXPECT_EQ(cpu.ipsr(), exc::kUsageFault);
    EXPECT_EQ(cpu.r[15], handler_address(exc::kUsageFault));
    EXPECT_EQ(cpu.r[14], c.exc_return);
    EXPECT_EQ(cpu.r[13], frame);
    EXPECT_EQ(cpu.r[0], 0x5A5A0000u);
    for (unsigned i = 0; i < 8; ++i) EXPECT_EQ(peek(frame + 4 * i), words[i]) << "frame word " << i;
    EXPECT_EQ(scs(kCfsr), cfsr::kInvPc);
    EXPECT_FALSE(nvic().active(exc::kIrq0));
    EXPECT_TRUE(nvic().active(exc::kIrq0 + 1));
}

// Thread mode requires a stacked IPSR of zero and Handler mode a nonzero one. The second row uses
// an exception that really is active, to show that being active does not help.
INSTANTIATE_TEST_SUITE_P(Values, IpsrMismatchTest,
                         ::testing::Values(IpsrMismatchCase{"to_thread_with_ipsr_3", 0xFFFFFFF9, 3},
                                           IpsrMismatchCase{"to_thread_with_ipsr_of_the_preempted_handler", 0xFFFFFFF9,
                                                            exc::kIrq0 + 1},
                                           IpsrMismatchCase{"to_handler_with_ipsr_0", 0xFFFFFFF1, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// IPSR values beyond the exception table, from a debugger or random code:
// the return that follows finds the exception inactive and faults INVPC.
class OutOfTableIpsrTest : public CoreTest, public ::testing::WithParamInterface<unsigned> {};

// A nonzero IPSR puts the core in Handler mode, so the BX LR is an exception return. UsageFault is
// not enabled, hence the escalation, and the active count of one is HardFault itself: the made-up
// exception was never active.
TEST_P(OutOfTableIpsrTest, ReturnFromItIsAnInvalidReturn) {
    code(0x800, {kBxLr});
    cpu.set_xpsr(0x01000000 | GetParam());
    cpu.bx_write_pc(0x801);
    cpu.r[14] = 0xFFFFFFF9;
    ASSERT_EQ(cpu.step(), Halt::None);
    run_to_handler(exc::kHardFault, 3);
    EXPECT_EQ(scs(kCfsr), cfsr::kInvPc);
    EXPECT_EQ(scs(kHfsr), Scb::kForced);
    EXPECT_EQ(nvic().active_count(), 1u);
    EXPECT_EQ(cpu.r[14], 0xFFFFFFF9u);
}

// 1 is Reset and 7 is a reserved number, neither of which is active here; 511 is the largest value
// the nine-bit IPSR field can hold.
INSTANTIATE_TEST_SUITE_P(Values, OutOfTableIpsrTest, ::testing::Values(1u, 7u, 83u, 388u, 511u));

// The return to Handler mode accepts the nonzero stacked IPSR without asking whether that
// exception is active. The mistake surfaces one instruction later, when the code at 0x800 tries to
// return from it.
TEST_F(CoreTest, ReturnToHandlerModeMayRestoreAnIpsrBeyondTheTable) {
    set_scs(kShcsr, kShcsrEnables);
    code(0x800, {kBxLr});
    pend_irq(0, 0x80);
    run_to_handler(exc::kIrq0);
    poke(cpu.r[13] + 24, 0x800);
    poke(cpu.r[13] + 28, 0x01000000 | 388);
    cpu.r[14] = 0xFFFFFFF1;
    ASSERT_EQ(cpu.step(), Halt::None);
    EXPECT_EQ(cpu.ipsr(), 388u);
    EXPECT_EQ(cpu.r[15], 0x800u);
    ASSERT_EQ(cpu.step(), Halt::None);  // its BX LR: exception 388 is not active
    EXPECT_EQ(cpu.ipsr(), exc::kUsageFault);
    EXPECT_EQ(scs(kCfsr), cfsr::kInvPc);
    EXPECT_EQ(nvic().active_count(), 1u);
}

// An instruction resumed with ICI bits set, and whether it may execute or must raise INVSTATE.
struct IciCase {
    const char* name;
    uint16_t insn;
    bool executes;
};

class IciReturnTest : public CoreTest, public ::testing::WithParamInterface<IciCase> {};

// ICI bits restored by a return: only LDM/STM/PUSH/POP may resume, and they
// restart from their first register.
TEST_P(IciReturnTest, OnlyAMultipleLoadOrStoreMayResume) {
    const IciCase& c = GetParam();
    set_scs(kShcsr, kShcsrEnables);
    code(0x800, {c.insn, kNop});
    cpu.r[1] = kRam + 0x100;
    pend_irq(0, 0x80);
    run_to_handler(exc::kIrq0);
    // The return reloads r1 from the frame, so the base address for the LDM has to be placed there
    // too.
    poke(cpu.r[13] + 4, kRam + 0x100);  // stacked r1
    poke(cpu.r[13] + 24, 0x800);
    // Bit 24 is T, and 2 << 12 puts register number 2 in bits 15 to 12. ICI shares its xPSR bits
    // with the IT state, which is why itstate is expected to be zero once the instruction has
    // completed.
    poke(cpu.r[13] + 28, 0x01000000 | 2u << 12);  // ICI: resume at register 2
    // The first step is the handler's return, the second reaches the instruction at 0x800.
    ASSERT_EQ(cpu.step(), Halt::None);
    ASSERT_EQ(cpu.step(), Halt::None);
    if (c.executes) {
        EXPECT_EQ(cpu.r[15], 0x802u);
        EXPECT_EQ(cpu.itstate, 0u);
        EXPECT_EQ(scs(kCfsr), 0u);
    } else {
        run_to_handler(exc::kUsageFault);
        EXPECT_EQ(scs(kCfsr), cfsr::kInvState);
        EXPECT_EQ(peek(cpu.r[13] + 24), 0x800u);
    }
}

// 0x1C48 is ADDS r0, r1, #1; 0xC90C is LDM r1!, {r2, r3}; 0xB40C is PUSH {r2, r3}. Both lists
// contain register 2, the one the ICI bits name.
INSTANTIATE_TEST_SUITE_P(Values, IciReturnTest,
                         ::testing::Values(IciCase{"nop", kNop, false}, IciCase{"add", 0x1C48, false},
                                           IciCase{"ldm", 0xC90C, true}, IciCase{"push", 0xB40C, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The vector is read successfully and the interrupt is entered, but bit 0 of the entry becomes the
// T bit. The fault therefore belongs to the handler's first instruction, and the stacked PC is the
// handler's address.
TEST_F(CoreTest, VectorWithoutThumbBitFaultsOnTheHandlersFirstInstruction) {
    set_scs(kShcsr, kShcsrEnables);
    poke(4 * exc::kIrq0, handler_address(exc::kIrq0));
    pend_irq(0, 0x80);
    run_to_handler(exc::kUsageFault);
    EXPECT_EQ(scs(kCfsr), cfsr::kInvState);
    EXPECT_EQ(peek(cpu.r[13] + 24), handler_address(exc::kIrq0));
}

// The return itself succeeds, as the assertion on the step requires. Only the instruction it
// returns to faults, with the T bit restored as zero.
TEST_F(CoreTest, ReturnToAFrameWithoutThumbBitFaultsThere) {
    set_scs(kShcsr, kShcsrEnables);
    pend_irq(0, 0x80);
    run_to_handler(exc::kIrq0);
    poke(cpu.r[13] + 28, peek(cpu.r[13] + 28) & ~(1u << 24));
    ASSERT_EQ(cpu.step(), Halt::None);
    run_to_handler(exc::kUsageFault);
    EXPECT_EQ(scs(kCfsr), cfsr::kInvState);
    EXPECT_EQ(peek(cpu.r[13] + 24), kThread);
}

// HardFault's entry is at 0xFF00 + 4 * 3 = 0xFF0C, while that of IRQ 63, exception 79, is at
// 0xFF00 + 4 * 79 = 0x1003C. HFSR shows VECTTBL without FORCED, since this is a HardFault in its
// own right and not an escalated one.
TEST_F(CoreTest, UnreadableVectorIsAHardFaultWithVecttblAndTheExceptionStaysPending) {
    // The table near the end of flash: HardFault's entry is readable, IRQ 63's is not.
    const uint32_t table = 0xFF00;
    scb().vtor = table;
    poke(table + 4 * exc::kHardFault, handler_address(exc::kHardFault) | 1);
    pend_irq(63, 0x80);
    run_to_handler(exc::kHardFault);
    EXPECT_EQ(scs(kHfsr), Scb::kVectTbl);
    EXPECT_TRUE(nvic().pending(exc::kIrq0 + 63));
}

// With no hook installed the step reports the halt and enters no exception. The PC stays on the
// BKPT, and DFSR at 0xD30 records the reason.
TEST_F(CoreTest, BreakpointHaltsAtTheBkptByDefault) {
    code(0x800, {kNop, kBkpt, kNop});
    cpu.bx_write_pc(0x801);
    ASSERT_EQ(cpu.step(), Halt::None);
    EXPECT_EQ(cpu.step(), Halt::Breakpoint);
    EXPECT_EQ(cpu.r[15], 0x802u);
    EXPECT_FALSE(cpu.handler_mode());
    EXPECT_EQ(scs(0xD30), Scb::kDfsrBkpt);
}

// Whether DebugMonitor is enabled and able to preempt, and which exception the BKPT must therefore
// become.
struct NoDebuggerCase {
    const char* name;
    bool monitor_enabled;
    bool in_irq_above_monitor;  // BKPT in a handler more urgent than DebugMonitor
    unsigned taken;
    uint32_t hfsr;
};

class BreakpointWithoutDebuggerTest : public CoreTest, public ::testing::WithParamInterface<NoDebuggerCase> {};

// With no debugger a BKPT is a debug event: DebugMonitor when enabled and
// able to preempt, else HardFault with DEBUGEVT; it returns to the BKPT.
TEST_P(BreakpointWithoutDebuggerTest, IsTakenAsAnException) {
    const NoDebuggerCase& c = GetParam();
    // The hook takes the place of the default halt: it has the core treat the BKPT as an
    // exception, and Halt::None lets the run go on into the handler.
    cpu.on_breakpoint = [](Cpu& core, uint8_t) {
        core.breakpoint_without_debugger();
        return Halt::None;
    };
    // The priority has to lie below that of the interrupt: 0x80 is less urgent than the 0x40 given
    // to IRQ 0, so the monitor cannot preempt that handler.
    EXPECT_TRUE(bus.write(Scs::kBase + 0xD20, 1, 0x80));  // DebugMonitor's priority
    if (c.monitor_enabled) set_scs(0xDFC, Scb::kMonEn);
    uint32_t bkpt_at = 0x800;
    if (c.in_irq_above_monitor) {
        bkpt_at = handler_address(exc::kIrq0);
        code(bkpt_at, {kBkpt});
        pend_irq(0, 0x40);
        run_to_handler(exc::kIrq0);
    } else {
        code(0x800, {kBkpt});
        cpu.bx_write_pc(0x801);
    }
    run_to_handler(c.taken);
    EXPECT_EQ(scs(kHfsr), c.hfsr);
    EXPECT_EQ(scs(0xD30), Scb::kDfsrBkpt);
    EXPECT_EQ(peek(cpu.r[13] + 24), bkpt_at);
}

INSTANTIATE_TEST_SUITE_P(
    Values, BreakpointWithoutDebuggerTest,
    ::testing::Values(NoDebuggerCase{"monitor_disabled", false, false, exc::kHardFault, Scb::kDebugEvt},
                      NoDebuggerCase{"monitor_enabled", true, false, exc::kDebugMonitor, 0},
                      NoDebuggerCase{"monitor_cannot_preempt", true, true, exc::kHardFault, Scb::kDebugEvt}),
    [](const auto& info) { return std::string(info.param.name); });

// The UDF is only the way into HardFault. At priority -1 the BKPT there can enter neither
// DebugMonitor nor a second HardFault, so the core locks up with the PC on the BKPT.
TEST_F(CoreTest, BreakpointWithoutDebuggerInHardFaultLocksUp) {
    cpu.on_breakpoint = [](Cpu& core, uint8_t) {
        core.breakpoint_without_debugger();
        return Halt::None;
    };
    code(handler_address(exc::kHardFault), {kBkpt});
    code(0x800, {kUdf});
    cpu.bx_write_pc(0x801);
    run_to_handler(exc::kHardFault);
    EXPECT_EQ(cpu.step(), Halt::Lockup);
    EXPECT_EQ(cpu.r[15], handler_address(exc::kHardFault));
}

// The pending bit outlasts both obstacles, first the missing enable and then the mask, and is
// cleared only when the exception is taken, which leaves MON_EN alone in the register.
TEST_F(CoreTest, MonPendPendsDebugMonitorAtItsPriority) {
    EXPECT_TRUE(bus.write(Scs::kBase + 0xD20, 1, 0x80));
    set_scs(0xDFC, Scb::kMonPend);  // pending, but disabled
    EXPECT_EQ(scs(0xDFC), Scb::kMonPend);
    ASSERT_EQ(run(2), Halt::None);
    EXPECT_FALSE(cpu.handler_mode());
    // Register 17 is BASEPRI. It blocks priorities numerically equal to or above its value, so
    // 0x80 is enough to hold back a monitor at 0x80, and zero removes the mask.
    cpu.msr(17, 0, 0x80);  // BASEPRI masks it
    set_scs(0xDFC, Scb::kMonEn | Scb::kMonPend);
    ASSERT_EQ(run(2), Halt::None);
    EXPECT_FALSE(cpu.handler_mode());
    cpu.msr(17, 0, 0);
    run_to_handler(exc::kDebugMonitor);
    EXPECT_EQ(scs(0xDFC), Scb::kMonEn);
}

// Each pass runs one ADDS and then enters the monitor. After the second, for example, the stacked
// r0 is 2 and the return address is 0x800 + 2 * 2 = 0x804.
TEST_F(CoreTest, MonStepTakesDebugMonitorAfterEachInstruction) {
    constexpr uint16_t kAdds = 0x3001;  // adds r0, #1
    code(0x800, {kAdds, kAdds, kAdds, kBSelf});
    cpu.r[0] = 0;
    cpu.bx_write_pc(0x801);
    set_scs(0xDFC, Scb::kMonEn | Scb::kMonStep);
    for (uint32_t n = 1; n <= 3; ++n) {
        run_to_handler(exc::kDebugMonitor, 4);
        EXPECT_EQ(peek(cpu.r[13]), n) << "stacked r0";
        EXPECT_EQ(peek(cpu.r[13] + 24), 0x800 + 2 * n);
        EXPECT_EQ(scs(0xD30), Scb::kDfsrHalted);
        // DFSR bits are cleared by writing one, so the next pass sees a bit set by its own step
        // and not a leftover.
        set_scs(0xD30, Scb::kDfsrHalted);
        ASSERT_EQ(cpu.step(), Halt::None);  // the monitor's BX LR
    }
}

// The low byte of the opcode 0xBE2A is the immediate passed to the hook. Returning Halt::None
// without raising an exception makes the core go on behind the BKPT, where the default would stay
// on it.
TEST_F(CoreTest, BreakpointHookMayContinueAfterIt) {
    code(0x800, {0xBE2A, kNop});
    cpu.bx_write_pc(0x801);
    unsigned seen = 0;
    cpu.on_breakpoint = [&](Cpu&, uint8_t imm) {
        seen = imm;
        return Halt::None;
    };
    EXPECT_EQ(cpu.step(), Halt::None);
    EXPECT_EQ(seen, 0x2Au);
    EXPECT_EQ(cpu.r[15], 0x802u);
}

}  // namespace
}  // namespace sim::test
