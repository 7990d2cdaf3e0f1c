// The MPU: its registers at their architectural addresses, the region
// decision (highest-numbered match, subregions, background, permissions,
// execute-never), and the core's faults with it on: DACCVIOL with MMFAR,
// IACCVIOL, MSTKERR and MUNSTKERR, escalation, and the HardFault bypass.
#include "cpu_fixture.h"

namespace sim::test {
namespace {

// MPU registers, SCB fault registers (offsets in the SCS, from the ARMv7-M
// architecture manual).
constexpr uint32_t kMpuType = 0xD90, kMpuCtrl = 0xD94, kMpuRnr = 0xD98, kMpuRbar = 0xD9C, kMpuRasr = 0xDA0,
                   kMpuRbarA2 = 0xDAC, kMpuRasrA2 = 0xDB0;
constexpr uint32_t kShcsr = 0xD24, kCfsr = 0xD28, kHfsr = 0xD2C, kMmfar = 0xD34;
constexpr uint32_t kMemFaultEna = 1u << 16;

constexpr uint32_t kEnable = 1, kHfNmiEna = 2, kPrivDefEna = 4;

// RASR access permissions.
constexpr uint32_t kNoAccess = 0, kPrivRw = 1, kPrivRwUserRo = 2, kFull = 3, kPrivRo = 5, kReadOnly = 6;

constexpr uint32_t kDaccViol = 1u << 1, kMUnstkErr = 1u << 3, kMStkErr = 1u << 4, kMmarValid = 1u << 7;

// ENABLE, SIZE = log2(bytes) - 1, SRD, AP, XN.
constexpr uint32_t rasr(unsigned size_log, uint32_t ap, bool xn = false, uint32_t srd = 0) {
    return 1u | (size_log - 1) << 1 | srd << 8 | ap << 24 | (xn ? 1u << 28 : 0);
}

class MpuTest : public CoreTest {
protected:
    void region(unsigned n, uint32_t base, uint32_t rasr_value) {
        set_scs(kMpuRbar, base | 1u << 4 | n);  // VALID: the region number comes with the address
        set_scs(kMpuRasr, rasr_value);
    }
    bool allows(uint32_t addr, Mpu::Access access, bool privileged = true) {
        return cpu.scs().mpu.check(addr, access, privileged).allowed;
    }
    bool reads(uint32_t addr, bool privileged = true) { return allows(addr, Mpu::Access::Read, privileged); }
    bool writes(uint32_t addr, bool privileged = true) { return allows(addr, Mpu::Access::Write, privileged); }
    bool executes(uint32_t addr) { return allows(addr, Mpu::Access::Execute); }

    // Thread code: ldr r0, [r1] or str r0, [r1] at 0x800, then a loop.
    void access_at(uint16_t insn, uint32_t addr) {
        code(0x800, {insn, kBSelf});
        cpu.r[1] = addr;
        cpu.bx_write_pc(0x800 | 1);
    }
};

TEST_F(MpuTest, RegistersAsTheArchitectureDefinesThem) {
    EXPECT_EQ(scs(kMpuType), 0x00000800u);  // DREGION 8, unified
    set_scs(kMpuCtrl, 0xFFFFFFFF);
    EXPECT_EQ(scs(kMpuCtrl), 7u);
    set_scs(kMpuCtrl, 0);

    set_scs(kMpuRnr, 3);
    set_scs(kMpuRbar, 0x20001224);          // VALID clear: region 3, low five bits ignored
    EXPECT_EQ(scs(kMpuRbar), 0x20001223u);  // REGION reads back RNR
    set_scs(kMpuRbar, 0x20004000 | 1u << 4 | 5);
    EXPECT_EQ(scs(kMpuRnr), 5u);
    set_scs(kMpuRasrA2, rasr(12, kFull));  // an alias reaches the region RNR selects
    EXPECT_EQ(scs(kMpuRasr), rasr(12, kFull));
    EXPECT_EQ(scs(kMpuRbarA2), 0x20004005u);
    set_scs(kMpuRnr, 3);
    EXPECT_EQ(scs(kMpuRbar), 0x20001223u);
    EXPECT_EQ(scs(kMpuRasr), 0u);
}

struct DecisionCase {
    const char* name;
    uint32_t addr;
    Mpu::Access access;
    bool privileged;
    bool allowed;
};

// Region 0: RAM, 64 KiB, full access. Region 1: 0x20004000, 1 KiB,
// privileged read-only, subregion 2 taken out. Region 2: 0x20004100, 32
// bytes, no access, base written unaligned. Region 3: flash, 64 KiB,
// read-only. Region 4: 0x20008000, 256 bytes, execute-never, privileged
// read-write, user read-only. No background region.
using A = Mpu::Access;

class MpuDecision : public MpuTest, public ::testing::WithParamInterface<DecisionCase> {
protected:
    void SetUp() override {
        region(0, 0x20000000, rasr(16, kFull));
        region(1, 0x20004000, rasr(10, kPrivRo, false, 1u << 2));
        region(2, 0x20004110, rasr(5, kNoAccess));
        region(3, 0x00000000, rasr(16, kReadOnly));
        region(4, 0x20008000, rasr(8, kPrivRwUserRo, true));
        set_scs(kMpuCtrl, kEnable);
    }
};

TEST_P(MpuDecision, HighestMatchingRegionDecides) {
    const DecisionCase& c = GetParam();
    EXPECT_EQ(allows(c.addr, c.access, c.privileged), c.allowed);
}

// The MPU keeps its last decision for the window it holds in. Asked one
// after another, around every boundary, in both directions and mixed with
// other kinds of access, the answers stay those of a first look.
TEST_P(MpuDecision, AnswersInSequenceAreThoseOfAFirstLook) {
    const Mpu programmed = cpu.scs().mpu;
    const uint32_t at = GetParam().addr;
    for (uint32_t addr : {at - 1, at, at + 1, at + 0x1F, at + 0x20, at, at - 0x20, at - 1})
        for (A access : {A::Read, A::Write, A::Execute})
            for (bool privileged : {true, false}) {
                Mpu first = programmed;
                EXPECT_EQ(allows(addr, access, privileged), first.check(addr, access, privileged).allowed)
                    << std::hex << addr << " access " << int(access) << " privileged " << privileged;
            }
}

INSTANTIATE_TEST_SUITE_P(
    Regions, MpuDecision,
    ::testing::Values(DecisionCase{"ram_write", 0x20000010, A::Write, false, true},
                      DecisionCase{"higher_region_wins_read", 0x20004000, A::Read, true, true},
                      DecisionCase{"higher_region_wins_write", 0x20004000, A::Write, true, false},
                      DecisionCase{"higher_region_unprivileged", 0x20004000, A::Read, false, false},
                      DecisionCase{"disabled_subregion_falls_through", 0x20004140, A::Write, false, true},
                      DecisionCase{"next_subregion_is_in", 0x20004180, A::Write, true, false},
                      DecisionCase{"guard_over_read_only", 0x20004100, A::Read, true, false},
                      DecisionCase{"guard_last_byte", 0x2000411F, A::Read, true, false},
                      DecisionCase{"past_guard", 0x20004120, A::Read, true, true},
                      DecisionCase{"flash_read", 0x00000400, A::Read, false, true},
                      DecisionCase{"flash_write", 0x00000400, A::Write, true, false},
                      DecisionCase{"flash_execute", 0x00000400, A::Execute, false, true},
                      DecisionCase{"xn_region_execute", 0x20008000, A::Execute, true, false},
                      DecisionCase{"xn_region_user_read", 0x200080FF, A::Read, false, true},
                      DecisionCase{"xn_region_user_write", 0x200080FF, A::Write, false, false},
                      DecisionCase{"no_region_no_background", 0x20010000, A::Read, true, false},
                      DecisionCase{"ppb_always_default_map", 0xE000ED28, A::Write, false, true}),
    [](const ::testing::TestParamInfo<DecisionCase>& info) { return info.param.name; });

TEST_F(MpuTest, BackgroundRegionServesPrivilegedCodeOnly) {
    region(0, 0x20004000, rasr(5, kNoAccess));
    set_scs(kMpuCtrl, kEnable | kPrivDefEna);
    EXPECT_TRUE(reads(0x20000000));
    EXPECT_TRUE(writes(0x20000000));
    EXPECT_FALSE(reads(0x20000000, false));
    EXPECT_FALSE(reads(0x20004000));
    EXPECT_TRUE(reads(0x20004020));
}

TEST_F(MpuTest, SmallRegionsIgnoreSubregionsAndReservedSizesMatchNothing) {
    region(0, 0x20004000, rasr(7, kNoAccess, false, 0xFF));  // 128 bytes: SRD has no effect
    region(1, 0x20005000, rasr(4, kNoAccess));               // 16 bytes: reserved
    set_scs(kMpuCtrl, kEnable | kPrivDefEna);
    EXPECT_FALSE(reads(0x20004000));
    EXPECT_FALSE(reads(0x2000407F));
    EXPECT_TRUE(reads(0x20005000));
}

TEST_F(MpuTest, WholeAddressSpaceRegionAndItsSubregions) {
    region(0, 0, rasr(32, kFull, false, 1u << 1));  // 4 GiB; 0x20000000-0x3FFFFFFF taken out
    set_scs(kMpuCtrl, kEnable);
    EXPECT_TRUE(reads(0x1FFFFFFC, false));
    EXPECT_FALSE(reads(0x20000000, false));
    EXPECT_TRUE(reads(0xFFFFFFF0, false));
}

// The core with the MPU on: a 32-byte guard at 0x20004000 in RAM, the rest
// of the map through the background region.
class MpuCore : public MpuTest {
protected:
    static constexpr uint32_t kGuard = 0x20004000;
    void guard(uint32_t extra_ctrl = 0) {
        region(7, kGuard, rasr(5, kNoAccess));
        set_scs(kMpuCtrl, kEnable | kPrivDefEna | extra_ctrl);
    }
};

TEST_F(MpuCore, LoadInGuardIsAMemManageFaultWithItsAddress) {
    set_scs(kShcsr, kMemFaultEna);
    guard();
    access_at(kLdrR0R1, kGuard + 0x1C);
    run_to_handler(exc::kMemManage);
    EXPECT_EQ(scs(kCfsr), kDaccViol | kMmarValid);
    EXPECT_EQ(scs(kMmfar), kGuard + 0x1Cu);
    EXPECT_EQ(peek(cpu.r[13] + 24), 0x800u);  // returns to the load
}

TEST_F(MpuCore, RefusedStoreWritesNothingAndEscalatesWhenMemManageIsDisabled) {
    poke(kGuard, 0x5A5A5A5A);
    guard();
    access_at(kStrR0R1, kGuard);
    cpu.r[0] = 0x12345678;
    run_to_handler(exc::kHardFault);
    EXPECT_EQ(scs(kCfsr), kDaccViol | kMmarValid);
    EXPECT_EQ(scs(kHfsr), Scb::kForced);
    EXPECT_EQ(peek(kGuard), 0x5A5A5A5Au);
}

// ARMv7-M Architecture Reference Manual, LDRT and the other unprivileged
// loads and stores: "When privileged software uses an LDRT instruction, the
// memory access is restricted as if the software was unprivileged." So
// privileged thread code's STRT into a privileged-only region, or LDRT of
// the PPB, faults as unprivileged code's access would (MMFSR 0x82 with
// MMFAR; BFSR 0x82 with BFAR), and the plain forms of the same accesses do not.
TEST_F(MpuCore, UnprivilegedFormsAreCheckedAsUnprivileged) {
    constexpr uint32_t kBusFaultEna = 1u << 17, kBfar = 0xD38, kPreciseErr = 1u << 9, kBfarValid = 1u << 15;
    constexpr uint32_t kCpuid = 0xE000ED00;
    struct Case {
        const char* what;
        uint16_t first, second;  // the instruction, rt r0 and rn r1
        uint32_t addr;
        unsigned exception;  // 0: no fault
    };
    const Case cases[] = {
        {"STRT into a privileged-only region", 0xF841, 0x0E00, kGuard, exc::kMemManage},
        {"STRBT", 0xF801, 0x0E00, kGuard + 1, exc::kMemManage},
        {"STRHT", 0xF821, 0x0E00, kGuard + 2, exc::kMemManage},
        {"LDRT from a privileged-only region", 0xF851, 0x0E00, kGuard + 4, exc::kMemManage},
        {"LDRBT", 0xF811, 0x0E00, kGuard + 5, exc::kMemManage},
        {"LDRHT", 0xF831, 0x0E00, kGuard + 6, exc::kMemManage},
        {"LDRSBT", 0xF911, 0x0E00, kGuard + 7, exc::kMemManage},
        {"LDRSHT", 0xF931, 0x0E00, kGuard + 8, exc::kMemManage},
        {"LDRT of the PPB", 0xF851, 0x0E00, kCpuid, exc::kBusFault},
        {"STRT to the PPB", 0xF841, 0x0E00, kCpuid + 8, exc::kBusFault},
        {"plain STR.W into the region", 0xF8C1, 0x0000, kGuard, 0},
        {"plain LDR.W of the PPB", 0xF8D1, 0x0000, kCpuid, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        cpu.reset();
        set_scs(kShcsr, kMemFaultEna | kBusFaultEna);
        region(7, kGuard, rasr(5, kPrivRw));
        set_scs(kMpuCtrl, kEnable | kPrivDefEna);
        poke(kGuard, 0x5A5A5A5A);
        code(0x800, {c.first, c.second, kBSelf});
        cpu.r[0] = 0x12345678;
        cpu.r[1] = c.addr;
        cpu.bx_write_pc(0x800 | 1);
        if (c.exception == 0) {
            ASSERT_EQ(cpu.step(), Halt::None);
            EXPECT_EQ(cpu.r[15], 0x804u);
            EXPECT_EQ(scs(kCfsr), 0u);
            continue;
        }
        run_to_handler(c.exception);
        if (c.exception == exc::kMemManage) {
            EXPECT_EQ(scs(kCfsr), kDaccViol | kMmarValid);
            EXPECT_EQ(scs(kMmfar), c.addr);
            EXPECT_EQ(peek(kGuard), 0x5A5A5A5Au);
        } else {
            EXPECT_EQ(scs(kCfsr), kPreciseErr | kBfarValid);
            EXPECT_EQ(scs(kBfar), c.addr);
        }
        EXPECT_EQ(peek(cpu.r[13] + 24), 0x800u);  // returns to the access
    }
}

// ARMv7-M Architecture Reference Manual, MemManage IACCVIOL: the fault is
// taken on an attempt to execute an instruction from a location the MPU
// does not permit, so that instruction does not run, and the instruction
// trace (the on_instruction hook) does not show it.
TEST_F(MpuCore, InstructionWhoseFetchTheMpuRefusesIsNotTraced) {
    set_scs(kShcsr, kMemFaultEna);
    code(0x800, {kNop, kBSelf});
    region(7, 0x800, rasr(5, kFull, true));  // execute-never
    set_scs(kMpuCtrl, kEnable | kPrivDefEna);
    cpu.bx_write_pc(0x800 | 1);
    unsigned traced = 0;
    cpu.on_instruction = [&traced](const Cpu& c) { traced += c.r[15] == 0x800; };
    run_to_handler(exc::kMemManage);
    EXPECT_EQ(traced, 0u);
    EXPECT_EQ(scs(kCfsr), 1u);  // IACCVIOL
}

// A word access one byte before the guard reaches into it.
TEST_F(MpuCore, UnalignedAccessReachingIntoTheGuardFaultsAtItsOwnAddress) {
    set_scs(kShcsr, kMemFaultEna);
    guard();
    access_at(kLdrR0R1, kGuard - 2);
    run_to_handler(exc::kMemManage);
    EXPECT_EQ(scs(kMmfar), kGuard - 2);
}

TEST_F(MpuCore, FetchFromExecuteNeverRegionIsIaccViolWithoutAddress) {
    set_scs(kShcsr, kMemFaultEna);
    region(0, 0x20006000, rasr(5, kFull, true));
    set_scs(kMpuCtrl, kEnable | kPrivDefEna);
    code(0x20006000, {kNop});
    cpu.bx_write_pc(0x20006000 | 1);
    run_to_handler(exc::kMemManage);
    EXPECT_EQ(scs(kCfsr), 1u);  // IACCVIOL, MMARVALID clear
}

TEST_F(MpuCore, StackingIntoTheGuardIsMStkErrAndLeavesTheGuardUnwritten) {
    set_scs(kShcsr, kMemFaultEna);
    poke(kGuard + 0x1C, 0x5A5A5A5A);
    guard();
    cpu.r[13] = kGuard + 0x30;  // the frame's lower half lands in the guard
    pend_irq(0, 0x80);
    run_to_handler(exc::kMemManage);
    EXPECT_EQ(scs(kCfsr), kMStkErr);
    EXPECT_EQ(peek(kGuard + 0x1C), 0x5A5A5A5Au);
    EXPECT_EQ(peek(kGuard + 0x28), kThread) << "the words above the guard are stacked";
    EXPECT_TRUE(nvic().pending(exc::kIrq0));
}

TEST_F(MpuCore, UnstackingFromTheGuardIsMUnstkErr) {
    set_scs(kShcsr, kMemFaultEna);
    cpu.msr(9, 0, 0x20005000);
    cpu.msr(20, 0, 2);
    pend_irq(0, 0x80);
    run_to_handler(exc::kIrq0);
    guard();
    cpu.msr(9, 0, kGuard);  // the handler points PSP into the guard
    ASSERT_EQ(cpu.step(), Halt::None);
    EXPECT_EQ(cpu.ipsr(), exc::kMemManage);
    EXPECT_EQ(scs(kCfsr), kMUnstkErr);
}

// HardFault runs on the default map unless HFNMIENA is set; with it, a
// refused access there cannot be taken and the core locks up.
TEST_F(MpuCore, HardFaultBypassesTheRegionsUnlessHfnmiena) {
    for (uint32_t hfnmiena : {0u, kHfNmiEna}) {
        cpu.reset();
        guard(hfnmiena);
        code(handler_address(exc::kHardFault), {kLdrR0R1, kBSelf});
        cpu.r[1] = kGuard;
        code(0x800, {kUdf});
        cpu.bx_write_pc(0x800 | 1);
        const Halt halt = run(6);
        EXPECT_EQ(halt, hfnmiena ? Halt::Lockup : Halt::None) << "HFNMIENA " << hfnmiena;
    }
}

// Regions alone do nothing: until CTRL.ENABLE, every access takes the
// default map, and FAULTMASK (priority -1) bypasses them like HardFault.
TEST_F(MpuCore, RegionsApplyOnlyWhileEnabledAndAtPriorityZeroOrMore) {
    region(7, kGuard, rasr(5, kNoAccess));
    access_at(kLdrR0R1, kGuard);
    ASSERT_EQ(cpu.step(), Halt::None);
    EXPECT_EQ(cpu.ipsr(), 0u);
    EXPECT_EQ(cpu.r[15], 0x802u);

    set_scs(kMpuCtrl, kEnable | kPrivDefEna);
    cpu.cps(true, false, true);  // CPSID f
    access_at(kLdrR0R1, kGuard);
    ASSERT_EQ(cpu.step(), Halt::None);
    EXPECT_EQ(cpu.r[15], 0x802u);
    EXPECT_EQ(scs(kCfsr), 0u);
}

// Accesses that went the fast way before the MPU changed are checked anew.
TEST_F(MpuCore, ChangedRegionsTakeEffectOnTheNextAccess) {
    set_scs(kShcsr, kMemFaultEna);
    code(0x800, {kLdrR0R1, kLdrR0R1, kBSelf});
    cpu.r[1] = kGuard;
    set_scs(kMpuCtrl, kEnable | kPrivDefEna);
    cpu.bx_write_pc(0x800 | 1);
    ASSERT_EQ(cpu.step(), Halt::None);
    region(7, kGuard, rasr(5, kNoAccess));
    run_to_handler(exc::kMemManage);
    EXPECT_EQ(peek(cpu.r[13] + 24), 0x802u);
}

// An unprivileged thread loses the background region and write access to a
// privileged-write region; exception entry gives the handler both back.
TEST_F(MpuCore, PrivilegeFollowsTheModeAndControl) {
    set_scs(kShcsr, kMemFaultEna);
    region(0, 0x20006000, rasr(12, kPrivRwUserRo));
    region(1, 0x00000000, rasr(16, kReadOnly));
    region(2, 0x20007000, rasr(12, kFull));  // the main stack
    set_scs(kMpuCtrl, kEnable | kPrivDefEna);
    code(0x800, {kLdrR0R1, kStrR0R1, kBSelf});
    cpu.r[1] = 0x20006000;
    cpu.msr(20, 0, 1);  // nPRIV
    cpu.bx_write_pc(0x800 | 1);
    ASSERT_EQ(cpu.step(), Halt::None);  // the read is allowed
    run_to_handler(exc::kMemManage);
    EXPECT_EQ(scs(kMmfar), 0x20006000u);
    EXPECT_EQ(peek(cpu.r[13] + 24), 0x802u);
}

}  // namespace
}  // namespace sim::test
