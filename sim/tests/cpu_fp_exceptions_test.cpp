// The FP context in the exception model: the extended frame (lazily
// reserved or stacked at once), EXC_RETURN bit 4, the deferred save when a
// handler first uses the FPU and its faults, and the restore on return.
#include "cpu/exception_timing.h"
#include "cpu_fixture.h"

namespace sim::test {
namespace {

constexpr uint32_t kCpacr = 0xD88, kShcsr = 0xD24, kFpccr = 0xF34, kFpcar = 0xF38;
constexpr uint32_t kAspen = 1u << 31, kLspen = 1u << 30, kLspAct = 1u << 0;
constexpr uint16_t kVmovS0R1[] = {0xEE00, 0x1A10};  // vmov s0, r1
constexpr unsigned kIrq0 = 16;

class FpExceptionTest : public CoreTest {
protected:
    FpExceptionTest() {
        set_scs(kCpacr, 0xF << 20);
        // The thread's first FP instruction marks its context (FPCA).
        code(kThread, {kVmovS0R1[0], kVmovS0R1[1], kNop, kNop, kBSelf});
        for (unsigned i = 0; i < 16; ++i) cpu.s[i] = 0x3F800000 + i;
        cpu.r[1] = 0x40490FDB;
        cpu.fpscr = 0x00000010;
        cpu.step();
        EXPECT_EQ(cpu.mrs(20) & 4, 4u);
    }
    // The handler of IRQ 0 writes S0 (an FP instruction) before returning.
    void fp_using_handler() { code(handler_address(kIrq0), {kVmovS0R1[0], kVmovS0R1[1], kBxLr}); }
    static constexpr uint32_t kExtendedFrame = kStackTop - 0x68;
};

TEST_F(FpExceptionTest, LazyFrameIsReservedThenSavedWhenTheHandlerUsesTheFpu) {
    fp_using_handler();
    pend_irq(0);
    run_to_handler(kIrq0);
    EXPECT_EQ(cpu.r[14], 0xFFFFFFE9u);
    EXPECT_EQ(cpu.r[13], kExtendedFrame);
    EXPECT_EQ(cpu.mrs(20) & 4, 0u);  // the handler starts without FP context
    EXPECT_EQ(scs(kFpcar), kExtendedFrame + 0x20);
    EXPECT_EQ(scs(kFpccr) & kLspAct, kLspAct);
    EXPECT_EQ(peek(kExtendedFrame + 0x20), 0u);  // only reserved so far

    cpu.r[1] = 0x12345678;
    const uint64_t before = cpu.cycles();
    ASSERT_EQ(cpu.step(), Halt::None);  // vmov s0, r1: the deferred save first
    EXPECT_EQ(cpu.cycles() - before, timing::kLazyFpSave + 1);
    EXPECT_EQ(scs(kFpccr) & kLspAct, 0u);
    EXPECT_EQ(peek(kExtendedFrame + 0x20), 0x40490FDBu);  // the thread's S0
    EXPECT_EQ(peek(kExtendedFrame + 0x20 + 4 * 15), 0x3F80000Fu);
    EXPECT_EQ(peek(kExtendedFrame + 0x60), 0x10u);  // FPSCR
    EXPECT_EQ(cpu.s[0], 0x12345678u);

    ASSERT_EQ(cpu.step(), Halt::None);  // bx lr: S0-S15 and FPSCR back from the frame
    EXPECT_FALSE(cpu.handler_mode());
    EXPECT_EQ(cpu.r[13], kStackTop);
    EXPECT_EQ(cpu.s[0], 0x40490FDBu);
    EXPECT_EQ(cpu.fpscr, 0x10u);
    EXPECT_EQ(cpu.mrs(20) & 4, 4u);
}

TEST_F(FpExceptionTest, HandlerWithoutFpLeavesTheRegistersUnsaved) {
    pend_irq(0);
    run_to_handler(kIrq0);
    cpu.s[0] = 0xDEADBEEF;  // as if: nothing saved, the registers are the thread's
    ASSERT_EQ(cpu.step(), Halt::None);
    EXPECT_EQ(cpu.s[0], 0xDEADBEEFu);  // not read back from the untouched frame
    EXPECT_EQ(scs(kFpccr) & kLspAct, 0u);
    EXPECT_EQ(cpu.r[13], kStackTop);
}

TEST_F(FpExceptionTest, WithoutLspenTheFrameIsWrittenAtEntryAtItsCost) {
    set_scs(kFpccr, kAspen);
    pend_irq(0);
    const uint64_t start = cpu.cycles();
    run_to_handler(kIrq0);
    EXPECT_EQ(cpu.cycles() - start, timing::kExceptionEntry + timing::kFpContextStacking);
    EXPECT_EQ(peek(kExtendedFrame + 0x20), 0x40490FDBu);
    EXPECT_EQ(peek(kExtendedFrame + 0x60), 0x10u);
    EXPECT_EQ(scs(kFpccr) & kLspAct, 0u);
}

TEST_F(FpExceptionTest, ExtendedFrameIsAlwaysDoubleWordAligned) {
    set_scs(0xD14, 0);  // CCR.STKALIGN off
    cpu.r[13] = kStackTop - 4;
    pend_irq(0);
    run_to_handler(kIrq0);
    EXPECT_EQ(cpu.r[13], kStackTop - 8 - 0x68);
    EXPECT_EQ(peek(cpu.r[13] + 28) & (1u << 9), 1u << 9);
    ASSERT_EQ(cpu.step(), Halt::None);
    EXPECT_EQ(cpu.r[13], kStackTop - 4);
}

TEST_F(FpExceptionTest, NestedHandlerWithFpStacksAnExtendedHandlerFrame) {
    // IRQ 0 uses the FPU and is preempted by IRQ 1: its frame is extended, EXC_RETURN 0xFFFFFFE1.
    code(handler_address(kIrq0), {kVmovS0R1[0], kVmovS0R1[1], kNop, kBxLr});
    pend_irq(0, 0x80);
    run_to_handler(kIrq0);
    ASSERT_EQ(cpu.step(), Halt::None);
    pend_irq(1, 0x00);
    run_to_handler(kIrq0 + 1);
    EXPECT_EQ(cpu.r[14], 0xFFFFFFE1u);
    EXPECT_EQ(scs(kFpcar), cpu.r[13] + 0x20);
}

// The deferred save faults: BusFault LSPERR when BusFault was ready at
// stacking, else HardFault. The FP instruction has not run.
TEST_F(FpExceptionTest, DeferredSaveFaultsAsRecordedAtStacking) {
    for (const bool busfault_ready : {true, false}) {
        set_scs(kShcsr, busfault_ready ? 1u << 17 : 0);
        set_scs(kFpccr, kAspen | kLspen | kLspAct | (busfault_ready ? 1u << 6 : 0));
        set_scs(kFpcar, kUnmapped);
        code(kThread + 4, {kVmovS0R1[0], kVmovS0R1[1]});
        cpu.r[15] = kThread + 4;
        ASSERT_EQ(cpu.step(), Halt::None);
        EXPECT_EQ(cpu.r[15], kThread + 4);
        EXPECT_EQ(scb().cfsr & cfsr::kLspErr, cfsr::kLspErr);
        EXPECT_EQ(nvic().pending(busfault_ready ? exc::kBusFault : exc::kHardFault), true);
        scb().cfsr = 0;
        nvic().set_pending(exc::kBusFault, false);
        nvic().set_pending(exc::kHardFault, false);
    }
}

// Where the MPU refuses the frame, MemManage MLSPERR (MemManage ready).
TEST_F(FpExceptionTest, DeferredSaveRefusedByTheMpuIsMemManage) {
    constexpr uint32_t kMpuCtrl = 0xD94, kMpuRbar = 0xD9C, kMpuRasr = 0xDA0;
    set_scs(kMpuRbar, (kRam + 0x4000) | 1u << 4 | 0);
    set_scs(kMpuRasr, 1u | (12 - 1) << 1 | 5u << 24);  // 4 KiB, privileged read-only
    set_scs(kMpuCtrl, 1 | 4);                          // ENABLE, PRIVDEFENA
    set_scs(kShcsr, 1u << 16);
    set_scs(kFpccr, kAspen | kLspen | kLspAct | (1u << 5));  // MMRDY, a privileged frame
    set_scs(kFpcar, kRam + 0x4000);
    code(kThread + 4, {kVmovS0R1[0], kVmovS0R1[1]});
    cpu.r[15] = kThread + 4;
    ASSERT_EQ(cpu.step(), Halt::None);
    EXPECT_EQ(cpu.r[15], kThread + 4);
    EXPECT_EQ(scb().cfsr, cfsr::kMLspErr);
    EXPECT_TRUE(nvic().pending(exc::kMemManage));
    EXPECT_EQ(peek(kRam + 0x4000), 0u);
}

TEST_F(FpExceptionTest, ReturnValuesWithBit4ClearAreValidOthersFault) {
    pend_irq(0);
    run_to_handler(kIrq0);
    cpu.r[14] = 0xFFFFFFC9;  // bit 5 clear: not an EXC_RETURN
    ASSERT_EQ(cpu.step(), Halt::None);
    EXPECT_EQ(scb().cfsr & cfsr::kInvPc, cfsr::kInvPc);
}

}  // namespace
}  // namespace sim::test
