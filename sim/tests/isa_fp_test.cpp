// FP instructions on the core: access control (CPACR, NOCP), a new FP
// context taking its modes from FPDSCR, the encodings this single-precision
// unit refuses, and the memory forms' faults and write-back. The arithmetic
// itself is isa_fp_arith_test's; the streams in the lockstep corpus check
// every instruction against QEMU.
#include "isa_fixture.h"

namespace sim::test {
namespace {

constexpr uint32_t kCpacr = 0xE000ED88, kFpccr = 0xE000EF34, kFpdscr = 0xE000EF3C;

class FpTest : public IsaTest {
protected:
    void enable_fpu(uint32_t access = 0xF) { write(kCpacr, access << 20); }
};

TEST_F(FpTest, DeniedOrUnprivilegedAccessIsNoCp) {
    struct Case {
        uint32_t cpacr_cp10_cp11;
        bool unprivileged;
        bool executes;
    };
    for (const Case c : {Case{0x0, false, false}, Case{0xA, false, false}, Case{0x5, true, false},
                         Case{0x5, false, true}, Case{0xF, true, true}}) {
        cpu.reset();
        enable_fpu(c.cpacr_cp10_cp11);
        if (c.unprivileged) cpu.msr(20, 2, 1);  // CONTROL.nPRIV
        code({0xEE30, 0x0A81});                 // vadd.f32 s0, s1, s2
        cpu.s[1] = 0x3F800000;
        cpu.s[2] = 0x3F800000;
        run();
        EXPECT_EQ(cpu.r[15], c.executes ? kCode + 4 : kCode) << c.cpacr_cp10_cp11;
        EXPECT_EQ(cfsr(), c.executes ? 0 : cfsr::kNoCp);
        EXPECT_EQ(cpu.s[0], c.executes ? 0x40000000u : 0u);
    }
}

TEST_F(FpTest, FirstInstructionOfAContextSetsFpcaAndTakesFpdscrModes) {
    enable_fpu();
    write(kFpdscr, 0x07C00000);  // AHP, DN, FZ, round toward zero
    cpu.fpscr = 0xF000009F;      // flags survive, modes are replaced
    code({0xEEB0, 0x0A41,        // vmov.f32 s0, s2
          0xEEB0, 0x0A41});
    run();
    EXPECT_EQ(cpu.fpscr, 0xF7C0009Fu);
    EXPECT_EQ(cpu.mrs(20) & 4, 4u);  // CONTROL.FPCA
    cpu.fpscr = 0;
    run();  // FPCA already set: FPSCR stays as it is
    EXPECT_EQ(cpu.fpscr, 0u);
}

TEST_F(FpTest, WithoutAspenNoContextIsMarked) {
    enable_fpu();
    write(kFpccr, 0);
    write(kFpdscr, 0x00C00000);
    code({0xEEB0, 0x0A41});
    run();
    EXPECT_EQ(cpu.fpscr, 0u);
    EXPECT_EQ(cpu.mrs(20) & 4, 0u);
}

// Double-precision arithmetic, FLDMX, VLDM of no register or past S31, PC
// as a base with write-back, VMOV to SP: refused once the FPU is on.
TEST_F(FpTest, EncodingsThisUnitDoesNotHaveAreUndefined) {
    const std::vector<std::vector<uint16_t>> refused = {
        {0xEE30, 0x0B01},  // vadd.f64 d0, d0, d1
        {0xEC90, 0x0B03},  // fldmiax r0, {d0} (odd word count)
        {0xEC90, 0x0A00},  // vldmia r0, {} (no register)
        {0xECD0, 0xFA02},  // vldmia r0, {s31, s32}
        {0xECBF, 0x0A01},  // vldmia pc!, {s0}
        {0xEE10, 0xDA10},  // vmov sp, s0
        {0xEEF0, 0x1A10},  // vmrs r1, fpsid (only FPSCR exists here)
    };
    for (const auto& insn : refused) {
        cpu.reset();
        enable_fpu();
        code(insn);
        cpu.r[0] = kData;
        run();
        EXPECT_EQ(cfsr(), cfsr::kUndefInstr) << std::hex << insn[0] << ' ' << insn[1];
    }
}

TEST_F(FpTest, VmrsToApsrCopiesOnlyTheFlags) {
    enable_fpu();
    cpu.fpscr = 0xA0000000;  // N, C
    code({0xEEF1, 0xFA10});  // vmrs APSR_nzcv, fpscr
    set_flags("nZcVQ");
    run();
    expect_flags("NzCvQ");
}

TEST_F(FpTest, VpushVpopAndWriteBack) {
    enable_fpu();
    code({0xED2D, 0x0A03,    // vpush {s0-s2}
          0xECBD, 0x1A02});  // vpop {s2-s3}
    cpu.s[0] = 1, cpu.s[1] = 2, cpu.s[2] = 3;
    const uint32_t sp = cpu.r[13];
    run();
    EXPECT_EQ(cpu.r[13], sp - 12);
    EXPECT_EQ(read(sp - 12), 1u);
    EXPECT_EQ(read(sp - 4), 3u);
    run();
    EXPECT_EQ(cpu.r[13], sp - 4);
    EXPECT_EQ(cpu.s[2], 1u);
    EXPECT_EQ(cpu.s[3], 2u);
}

TEST_F(FpTest, UnalignedTransferFaultsWithoutWriteBack) {
    enable_fpu();
    code({0xECB0, 0x0A02});  // vldmia r0!, {s0-s1}
    cpu.r[0] = kData + 2;
    run();
    EXPECT_EQ(cfsr(), cfsr::kUnaligned);
    EXPECT_EQ(cpu.r[0], kData + 2);
    EXPECT_EQ(cpu.r[15], kCode);
}

}  // namespace
}  // namespace sim::test
