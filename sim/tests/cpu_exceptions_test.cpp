// The exception model seen from outside the core: reset, stacking and the
// frame, EXC_RETURN, tail-chaining, late arrival, priority and masking, and
// the cycle costs of entry, return and tail-chain.
#include "cpu_fixture.h"
#include "cpu/exception_timing.h"
#include "isa/timing.h"

#include <string>
#include <vector>

namespace sim::test {
namespace {

// Turns an interrupt number into an exception number. IRQ0 is exception 16, so the logs below show
// IRQ1 as 17.
constexpr unsigned kIrq(unsigned n) { return exc::kIrq0 + n; }

// What the BX LR that starts each return costs as an instruction.
constexpr uint64_t kBxLrCost = isa::timing::kBranchTaken;

TEST_F(CoreTest, ResetLoadsStackPointerAndEntryPointFromTheVectorTable) {
    EXPECT_EQ(cpu.r[13], kStackTop);
    EXPECT_EQ(cpu.r[15], kThread);
    EXPECT_EQ(cpu.r[14], 0xFFFFFFFFu);
    EXPECT_EQ(cpu.xpsr(), 0x01000000u);  // Thumb, Thread mode
    // mrs and msr take the architecture's register numbers: 9 is PSP, 16 PRIMASK, 17 BASEPRI, 18
    // BASEPRI_MAX, 19 FAULTMASK and 20 CONTROL. CONTROL at 0 means privileged code on the main
    // stack.
    EXPECT_EQ(cpu.mrs(20), 0u);
    EXPECT_EQ(cpu.mrs(16), 0u);
    EXPECT_FALSE(cpu.handler_mode());
}

TEST_F(CoreTest, InterruptEntryStacksTheBasicFrameAndReturnRestoresIt) {
    // Each register gets its own value, so a word stacked in the wrong place shows.
    for (unsigned i = 0; i < 13; ++i) cpu.r[i] = 0x100 + i;
    cpu.r[14] = 0x0BAD0001;
    cpu.set_xpsr(0xA1000000);  // N, C, Thumb
    pend_irq(3, 0x80);

    // Entry takes two steps: the first stacks and is charged the whole entry cost, the second
    // fetches the vector and adds no cycles. The late-arrival test depends on the gap between
    // them.
    const uint64_t start = cpu.cycles();
    ASSERT_EQ(cpu.step(), Halt::None);  // stacking
    EXPECT_EQ(cpu.cycles() - start, timing::kExceptionEntry);
    ASSERT_EQ(cpu.step(), Halt::None);  // vector fetch
    EXPECT_EQ(cpu.cycles() - start, timing::kExceptionEntry);
    EXPECT_EQ(cpu.ipsr(), kIrq(3));
    EXPECT_EQ(cpu.r[15], handler_address(kIrq(3)));
    // This EXC_RETURN value means a return to Thread mode on the main stack with a basic frame.
    EXPECT_EQ(cpu.r[14], 0xFFFFFFF9u);
    EXPECT_EQ(cpu.exceptions_taken(), 1u);

    const uint32_t frame = kStackTop - 0x20;
    EXPECT_EQ(cpu.r[13], frame);
    // From the lowest address up: r0 to r3, r12, LR, the return address and xPSR. r12 held 0x100 +
    // 12, hence 0x10C.
    const uint32_t expected[8] = {0x100, 0x101, 0x102, 0x103, 0x10C, 0x0BAD0001, kThread, 0xA1000000};
    for (unsigned i = 0; i < 8; ++i) EXPECT_EQ(peek(frame + 4 * i), expected[i]) << "frame word " << i;
    EXPECT_FALSE(nvic().pending(kIrq(3)));
    EXPECT_TRUE(nvic().active(kIrq(3)));

    // Overwrites the registers and the flags, so the checks after the return can pass only if the
    // values come from the frame. LR is left alone, because BX LR needs the EXC_RETURN value in
    // it.
    for (unsigned i = 0; i < 4; ++i) cpu.r[i] = 0;
    cpu.r[12] = 0;
    cpu.set_xpsr(cpu.xpsr() & 0x0FFFFFFF);
    const uint64_t before = cpu.cycles();
    ASSERT_EQ(cpu.step(), Halt::None);  // BX LR
    EXPECT_FALSE(cpu.handler_mode());
    EXPECT_EQ(cpu.r[15], kThread);
    EXPECT_EQ(cpu.r[13], kStackTop);
    EXPECT_EQ(cpu.r[14], 0x0BAD0001u);
    EXPECT_EQ(cpu.xpsr(), 0xA1000000u);
    for (unsigned i = 0; i < 4; ++i) EXPECT_EQ(cpu.r[i], 0x100 + i);
    EXPECT_EQ(cpu.r[12], 0x10Cu);
    EXPECT_FALSE(nvic().active(kIrq(3)));
    EXPECT_EQ(cpu.cycles() - before, kBxLrCost + timing::kExceptionReturn);
}

// An EXC_RETURN value starts an exception return when BX loads it, but not when BLX does. The
// handler therefore stays active and the value is taken as a plain address with bit 0 cleared,
// 0xFFFFFFF8.
TEST_F(CoreTest, BlxToAnExcReturnValueBranchesInsteadOfReturning) {
    constexpr uint16_t kBlxLr = 0x47F0;
    code(handler_address(kIrq(3)), {kBlxLr});
    pend_irq(3, 0x80);
    run_to_handler(kIrq(3));

    ASSERT_EQ(cpu.step(), Halt::None);  // BLX LR with LR = 0xFFFFFFF9
    EXPECT_EQ(cpu.ipsr(), kIrq(3));
    EXPECT_TRUE(nvic().active(kIrq(3)));
    EXPECT_EQ(cpu.r[15], 0xFFFFFFF8u);
    // BLX LR is a 16-bit instruction, so the link is the handler's address plus 2, with bit 0 set
    // for Thumb.
    EXPECT_EQ(cpu.r[14], (handler_address(kIrq(3)) + 2) | 1);

    // The fetch from the System region faults, escalated to HardFault.
    run_to_handler(exc::kHardFault);
    EXPECT_EQ(scb().cfsr, cfsr::kIaccViol);
}

// The stack pointer before the interrupt and the STKALIGN setting, then the expected frame address
// and bit 9 of the stacked xPSR.
struct AlignCase {
    uint32_t sp;
    bool stkalign;
    uint32_t frame;
    bool bit9;
};

class StackAlignmentTest : public CoreTest, public ::testing::WithParamInterface<AlignCase> {};

// Word 7 of the frame, at offset 28, is the stacked xPSR. Its bit 9 tells the return to skip the
// padding word as well, which brings SP back to where it was; the live xPSR must not keep the bit.
TEST_P(StackAlignmentTest, FrameIsDoubleWordAlignedWithBit9RecordingThePadding) {
    const AlignCase& c = GetParam();
    cpu.r[13] = c.sp;
    if (!c.stkalign) scb().ccr &= ~Scb::kStkAlign;
    pend_irq(0);
    run_to_handler(kIrq(0));
    EXPECT_EQ(cpu.r[13], c.frame);
    EXPECT_EQ((peek(c.frame + 28) >> 9) & 1, uint32_t{c.bit9});
    ASSERT_EQ(cpu.step(), Halt::None);
    EXPECT_EQ(cpu.r[13], c.sp);
    EXPECT_EQ(cpu.xpsr() & (1u << 9), 0u);
}

// With SP at 0x20007FFC, taking off 0x20 gives 0x20007FDC, which is not a multiple of 8. With
// STKALIGN set the frame moves down to 0x20007FD8 and bit 9 records it; with STKALIGN clear it
// stays at 0x20007FDC.
INSTANTIATE_TEST_SUITE_P(Cases, StackAlignmentTest,
                         ::testing::Values(AlignCase{0x20007FF8, true, 0x20007FD8, false},
                                           AlignCase{0x20007FFC, true, 0x20007FD8, true},
                                           AlignCase{0x20007FFC, false, 0x20007FDC, false}));

TEST_F(CoreTest, ThreadOnProcessStackStacksThereAndReturnsToIt) {
    // PSP is set before SPSEL, so the switch of stacks finds a valid pointer. From then on r[13]
    // shows PSP.
    cpu.msr(9, 0, 0x20004000);  // PSP
    cpu.msr(20, 0, 2);          // SPSEL
    ASSERT_EQ(cpu.r[13], 0x20004000u);
    pend_irq(1);
    run_to_handler(kIrq(1));
    EXPECT_EQ(cpu.r[14], 0xFFFFFFFDu);
    EXPECT_EQ(cpu.r[13], kStackTop);  // the handler runs on MSP
    EXPECT_EQ(cpu.sp_process(), 0x20004000u - 0x20);
    EXPECT_EQ(peek(0x20004000 - 0x20 + 24), kThread);
    // SPSEL reads 0 inside the handler. The return sets it to 2 again from the EXC_RETURN value,
    // 0xFFFFFFFD, which names Thread mode and the process stack.
    EXPECT_EQ(cpu.mrs(20), 0u);

    ASSERT_EQ(cpu.step(), Halt::None);
    EXPECT_FALSE(cpu.handler_mode());
    EXPECT_EQ(cpu.mrs(20), 2u);
    EXPECT_EQ(cpu.r[13], 0x20004000u);
    EXPECT_EQ(cpu.sp_main(), kStackTop);
}

// The second interrupt comes before the first handler has executed an instruction, so the stacked
// return address is that handler's first one. 0xFFFFFFF1 means a return to Handler mode.
TEST_F(CoreTest, NestedInterruptReturnsToHandlerMode) {
    pend_irq(1, 0x80);
    run_to_handler(kIrq(1));
    pend_irq(0, 0x40);
    run_to_handler(kIrq(0));
    EXPECT_EQ(cpu.r[14], 0xFFFFFFF1u);
    EXPECT_EQ(peek(cpu.r[13] + 24), handler_address(kIrq(1)));
    ASSERT_EQ(cpu.step(), Halt::None);
    EXPECT_EQ(cpu.ipsr(), kIrq(1));
    EXPECT_EQ(cpu.r[15], handler_address(kIrq(1)));
}

// Logs each exception event as its kind and exception number, such as "entry 16", so a test can
// compare the whole sequence at once.
class ExceptionOrderTest : public CoreTest {
protected:
    ExceptionOrderTest() {
        cpu.on_exception = [this](const char* what, unsigned number, uint32_t) {
            events_seen.push_back(std::string(what) + " " + std::to_string(number));
        };
    }
    std::vector<std::string> events_seen;
};

// The one BX LR step ends IRQ0 and enters IRQ1 on the same frame, at the tail-chain cost. The log
// has no "return 16", since Thread mode is not reached in between; the return from IRQ1 then
// unstacks the frame IRQ0 pushed.
TEST_F(ExceptionOrderTest, ReturnTailChainsIntoAPendingExceptionWithoutUnstacking) {
    pend_irq(0, 0x40);
    pend_irq(1, 0x80);
    run_to_handler(kIrq(0));
    const uint32_t frame = cpu.r[13];
    const uint64_t before = cpu.cycles();
    ASSERT_EQ(cpu.step(), Halt::None);
    EXPECT_EQ(cpu.ipsr(), kIrq(1));
    EXPECT_EQ(cpu.r[15], handler_address(kIrq(1)));
    EXPECT_EQ(cpu.r[13], frame);
    EXPECT_EQ(cpu.r[14], 0xFFFFFFF9u);
    EXPECT_EQ(cpu.cycles() - before, kBxLrCost + timing::kTailChain);
    ASSERT_EQ(cpu.step(), Halt::None);
    EXPECT_FALSE(cpu.handler_mode());
    EXPECT_EQ(cpu.r[13], kStackTop);
    EXPECT_EQ(events_seen, (std::vector<std::string>{"entry 16", "tailchain 17", "return 17"}));
    EXPECT_EQ(cpu.exceptions_taken(), 2u);
}

// An interrupt raised by a device while the return unstacks (here by an
// event within the return's cycles) is a tail-chain onto the frame still on
// the stack; one raised after the return is a fresh entry with stacking.
TEST_F(ExceptionOrderTest, InterruptArrivingDuringUnstackingTailChains) {
    for (const bool during : {true, false}) {
        SCOPED_TRACE(during ? "during unstacking" : "after the return");
        cpu.reset();
        events_seen.clear();
        pend_irq(0, 0x40);
        run_to_handler(kIrq(0));
        const uint32_t frame = cpu.r[13];
        // The cycle at which the return will be complete, worked out before it is executed. An
        // event one cycle earlier falls within the unstacking, one a cycle later falls after it.
        const uint64_t returned = cpu.cycles() + kBxLrCost + timing::kExceptionReturn;
        events.schedule_at(during ? returned - 1 : returned + 1, [this] { pend_irq(1, 0x80); });
        ASSERT_EQ(cpu.step(), Halt::None);  // BX LR and the unstacking
        EXPECT_FALSE(cpu.handler_mode());
        events.advance_to(cpu.cycles());
        events.run_due();
        // The later event is due one cycle after the return ends, so the run_due() above leaves it
        // queued. One thread instruction takes the core's time far enough to reach it.
        if (!during) {
            ASSERT_EQ(cpu.step(), Halt::None);  // a thread instruction first
            events.advance_to(cpu.cycles());
            events.run_due();
        }
        const uint64_t before = cpu.cycles();
        run_to_handler(kIrq(1));
        EXPECT_EQ(cpu.r[14], 0xFFFFFFF9u);
        if (during) {
            EXPECT_EQ(cpu.r[13], frame);
            EXPECT_EQ(cpu.cycles() - before, timing::kTailChain);
            // Unlike the tail-chain above, "return 16" is logged here, because the return had
            // already been carried out when the interrupt became known.
            EXPECT_EQ(events_seen, (std::vector<std::string>{"entry 16", "return 16", "tailchain 17"}));
        } else {
            EXPECT_EQ(cpu.cycles() - before, timing::kExceptionEntry);
            EXPECT_EQ(events_seen, (std::vector<std::string>{"entry 16", "return 16", "entry 17"}));
        }
    }
}

// The handler is chosen at the vector fetch and not at stacking. IRQ0 therefore uses the frame
// pushed for IRQ1, which stays pending and tail-chains afterwards; only one frame is ever on the
// stack.
TEST_F(ExceptionOrderTest, MoreUrgentInterruptArrivingDuringStackingIsTakenFirst) {
    pend_irq(1, 0x80);
    ASSERT_EQ(cpu.step(), Halt::None);  // stacking for IRQ1
    pend_irq(0, 0x40);                  // arrives during it
    ASSERT_EQ(cpu.step(), Halt::None);
    EXPECT_EQ(cpu.ipsr(), kIrq(0));
    EXPECT_EQ(cpu.r[13], kStackTop - 0x20);
    EXPECT_TRUE(nvic().pending(kIrq(1)));
    ASSERT_EQ(cpu.step(), Halt::None);
    EXPECT_EQ(cpu.ipsr(), kIrq(1));
    EXPECT_EQ(events_seen, (std::vector<std::string>{"entry 16", "tailchain 17"}));
}

// All three priorities fall in group 0, so none preempts another, and the subpriority sets the
// order. IRQ6 at 0x20 goes first, then IRQ4 before IRQ5, which tie at 0x40 and go by number. IRQ5
// is pended first to show that the order of pending does not count.
TEST_F(ExceptionOrderTest, PendingExceptionsAreTakenByPriorityThenNumber) {
    set_scs(0xD0C, 0x05FA0000 | 6 << 8);  // PRIGROUP 6: one group bit, so 0x20 and 0x40 share a group
    pend_irq(5, 0x40);
    pend_irq(4, 0x40);
    pend_irq(6, 0x20);
    for (unsigned i = 0; i < 8 && events_seen.size() < 4; ++i) ASSERT_EQ(cpu.step(), Halt::None);
    EXPECT_EQ(events_seen, (std::vector<std::string>{"entry 22", "tailchain 20", "tailchain 21", "return 21"}));
}

TEST_F(CoreTest, OnlyAHigherGroupPriorityPreempts) {
    // Two group bits leave 0x80 and 0xA0 both in group 0x80, so IRQ1 has to wait, while 0x60 falls
    // in group 0x40.
    set_scs(0xD0C, 0x05FA0000 | 5 << 8);  // PRIGROUP 5: group bits [7:6], subpriority bit 5
    pend_irq(0, 0x80);
    run_to_handler(kIrq(0));
    // The NOP gives the handler an instruction to execute that is not its return. LR at 0xFFFFFFF1
    // below confirms that IRQ2 interrupted the handler.
    code(handler_address(kIrq(0)), {kNop, kBxLr});
    pend_irq(1, 0xA0);  // same group, lower subpriority value does not matter
    pend_irq(2, 0x60);  // group 0x40: preempts
    run_to_handler(kIrq(2));
    EXPECT_TRUE(nvic().pending(kIrq(1)));
    EXPECT_EQ(cpu.r[14], 0xFFFFFFF1u);
}

struct MaskCase {
    const char* name;
    uint32_t primask, basepri, faultmask;
    uint8_t priority;
    bool taken;
};

class MaskingTest : public CoreTest, public ::testing::WithParamInterface<MaskCase> {};

// Two steps are enough for a whole entry, stacking and vector fetch, so an interrupt not taken by
// then is masked.
TEST_P(MaskingTest, MasksRaiseTheExecutionPriority) {
    const MaskCase& c = GetParam();
    cpu.msr(16, 0, c.primask);
    cpu.msr(17, 0, c.basepri);
    cpu.msr(19, 0, c.faultmask);
    pend_irq(7, c.priority);
    ASSERT_EQ(run(2), Halt::None);
    EXPECT_EQ(cpu.ipsr() == kIrq(7), c.taken);
}

// BASEPRI at 0x40 blocks priority values of 0x40 and above, so 0x20 still gets in, and at 0 it
// blocks nothing. Only the top three bits exist: 0x5F acts as 0x40 and blocks priority 0x40, which
// it would let through if the low bits counted.
INSTANTIATE_TEST_SUITE_P(Cases, MaskingTest,
                         ::testing::Values(MaskCase{"none", 0, 0, 0, 0xE0, true},
                                           MaskCase{"primask", 1, 0, 0, 0x00, false},
                                           MaskCase{"basepri_equal", 0, 0x40, 0, 0x40, false},
                                           MaskCase{"basepri_above", 0, 0x40, 0, 0x20, true},
                                           MaskCase{"basepri_unimplemented_bits", 0, 0x5F, 0, 0x40, false},
                                           MaskCase{"faultmask", 0, 0, 1, 0x00, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A write through BASEPRI_MAX takes effect only if it masks more than before. From 0x40, both 0x60
// and 0 are ignored and 0x20 is accepted; from 0, which masks nothing, 0x80 is accepted.
TEST_F(CoreTest, BasepriMaxOnlyRaisesTheMaskingLevel) {
    cpu.msr(17, 0, 0x40);
    cpu.msr(18, 0, 0x60);
    EXPECT_EQ(cpu.mrs(17), 0x40u);
    cpu.msr(18, 0, 0);
    EXPECT_EQ(cpu.mrs(17), 0x40u);
    cpu.msr(18, 0, 0x20);
    EXPECT_EQ(cpu.mrs(17), 0x20u);
    cpu.msr(17, 0, 0);
    cpu.msr(18, 0, 0x80);
    EXPECT_EQ(cpu.mrs(17), 0x80u);
}

TEST_F(CoreTest, ReturnClearsFaultmaskExceptFromNmi) {
    pend_irq(0);
    run_to_handler(kIrq(0));
    // Sets FAULTMASK from inside the handler. BX LR still returns normally and clears it on the
    // way out.
    cpu.cps(true, false, true);
    EXPECT_EQ(cpu.mrs(19), 1u);
    ASSERT_EQ(cpu.step(), Halt::None);
    EXPECT_EQ(cpu.mrs(19), 0u);

    set_scs(0xD04, 1u << 31);  // NMIPENDSET
    run_to_handler(exc::kNmi);
    cpu.cps(true, false, true);  // refused at priority -2
    EXPECT_EQ(cpu.mrs(19), 0u);
}

TEST_F(CoreTest, LineHeldHighPendsTheInterruptAgainAfterItsHandler) {
    // Enables IRQ2 without pending it, so that the raised line alone makes the interrupt pending.
    set_scs(0x100, 1u << 2);
    cpu.scs().set_irq_line(2, true);
    run_to_handler(kIrq(2));
    EXPECT_FALSE(nvic().pending(kIrq(2)));
    // Entry cleared the pending bit although the line stayed high; the line is looked at again
    // when the handler returns. That is why it must be lowered before the next return to reach
    // Thread mode.
    ASSERT_EQ(cpu.step(), Halt::None);  // returns with the line still high: tail-chains into itself
    EXPECT_EQ(cpu.ipsr(), kIrq(2));
    EXPECT_EQ(cpu.r[15], handler_address(kIrq(2)));
    cpu.scs().set_irq_line(2, false);
    ASSERT_EQ(cpu.step(), Halt::None);
    EXPECT_FALSE(cpu.handler_mode());
    EXPECT_FALSE(nvic().pending(kIrq(2)));
}

// Offset 0x200 sets the pending bit and 0x100 the enable bit. The two steps in between would be
// enough to enter the handler, so staying in Thread mode shows that the enable is what holds it
// back.
TEST_F(CoreTest, DisabledInterruptStaysPendingUntilEnabled) {
    set_scs(0x200, 1u << 9);
    ASSERT_EQ(run(2), Halt::None);
    EXPECT_FALSE(cpu.handler_mode());
    set_scs(0x100, 1u << 9);
    run_to_handler(kIrq(9));
}

}  // namespace
}  // namespace sim::test
