// Control flow and system instructions: IT blocks (skipped instructions,
// flag setting inside a block), branches and their costs, special
// registers, and the encodings that raise UNDEFINSTR or NOCP.
#include "isa_fixture.h"

namespace sim::test {
namespace {

// Capital flag letters stand for set, small ones for clear. The number that ends a row counts the
// instructions to step, the IT itself included. In the ITETE rows the four adds carry 1, 2, 4 and
// 8, so the sum shows which slots ran: GT true gives 1 + 4 = 5, GT false gives 2 + 8 = 10. In the
// ITT NE rows the first add wraps 0xFFFFFFFF to 0; if it set Z, the second add would be skipped
// and r0 would stay 0 instead of reaching 1.
const RegisterCase kItBlocks[] = {
    {"ite eq taken", {0xBF0C, 0x2001, 0x2002}, {{0, 0}}, "Z", {{0, 1}}, "", 3},
    {"ite eq not taken", {0xBF0C, 0x2001, 0x2002}, {{0, 0}}, "z", {{0, 2}}, "", 3},
    {"itete gt true", {0xBFCB, 0x3001, 0x3002, 0x3004, 0x3008}, {{0, 0}}, "nzv", {{0, 5}}, "", 5},
    {"itete gt false", {0xBFCB, 0x3001, 0x3002, 0x3004, 0x3008}, {{0, 0}}, "nZv", {{0, 10}}, "", 5},
    // Inside the block 0x1840 is ADD without flags; after it, ADDS.
    {"no flags inside it", {0xBF1C, 0x1840, 0x1840}, {{0, 0xFFFFFFFF}, {1, 1}}, "z", {{0, 1}}, "nzcv", 3},
    {"flags after it", {0xBF1C, 0x1840, 0x1840, 0x1840}, {{0, 0xFFFFFFFF}, {1, 1}}, "Nz", {{0, 2}}, "nzcv", 4},
};

class ItBlock : public IsaTableTest {};
TEST_P(ItBlock, Executes) {
    run_case(GetParam());
    // Each row steps through its whole block, so leftover state here would make later instructions
    // conditional.
    EXPECT_EQ(cpu.itstate, 0);
}
INSTANTIATE_TEST_SUITE_P(Sequences, ItBlock, ::testing::ValuesIn(kItBlocks), case_name);

TEST_F(IsaTest, ItStateAdvancesAndSkippedInstructionsCostACycle) {
    code({0xBF0C, 0x2001, 0x2002});  // ite eq; moveq r0, #1; movne r0, #2
    cpu.z = true;
    run();
    // ITSTATE starts as the low byte of the IT encoding, condition and mask together.
    EXPECT_EQ(cpu.itstate, 0x0C);
    run();
    // Advancing shifts the low five bits left by one and keeps the top three: 0b01100 becomes
    // 0b11000, which now reads as condition NE with one slot left.
    EXPECT_EQ(cpu.itstate, 0x18);
    // Z is set, so the third step is the skipped movne; it must still advance the PC and use up
    // its slot.
    const uint64_t before = cpu.cycles();
    run();
    EXPECT_EQ(cpu.cycles() - before, 1u);
    EXPECT_EQ(cpu.r[0], 1u);
    EXPECT_EQ(cpu.r[15], kCode + 6);
}

TEST_F(IsaTest, BranchAsLastInstructionOfItBlock) {
    code({0xBF28, 0xF000, 0xB87E});  // it cs; b.w .+0x100
    cpu.c = true;
    run(2);
    // The branch sits 2 bytes in and reads the PC as its own address plus 4; its encoded offset
    // 0xFC makes up the rest of 0x100.
    EXPECT_EQ(cpu.r[15], kCode + 2 + 0x100);
    // A taken branch must still close the block, or the instruction at the target would run under
    // a stale condition.
    EXPECT_EQ(cpu.itstate, 0);
}

TEST_F(IsaTest, BranchSkippedByIt) {
    code({0xBF28, 0xF000, 0xB87E});
    cpu.c = false;
    run(2);
    // Skipping has to step over both halfwords of the branch: 2 bytes for the IT plus 4. Advancing
    // by 2 would land in the middle of the instruction.
    EXPECT_EQ(cpu.r[15], kCode + 6);
}

// One single-step case: registers and flags to load, then the expected PC and cycle count. The
// after list defaults to empty, so only rows that check a link register fill it in.
struct BranchCase {
    const char* what;
    std::vector<uint16_t> code;
    std::vector<std::pair<unsigned, uint32_t>> before;
    std::string flags;
    uint32_t target;
    uint64_t cycles;
    std::vector<std::pair<unsigned, uint32_t>> after = {};
};

// GoogleTest finds this by argument-dependent lookup and prints the text with a failed case, which
// matters because the generated test names hold only an index.
void PrintTo(const BranchCase& c, std::ostream* os) { *os << c.what; }

constexpr uint32_t C = IsaTest::kCode;

// Offsets count from the instruction address plus 4: the cbz and beq rows encode 4 and so reach C
// + 8. A taken branch is expected to cost 3 cycles, an untaken one 1. Links hold the return
// address with bit 0 set for Thumb state, so it is C + 4 after the 32-bit bl but C + 2 after the
// 16-bit blx.
const BranchCase kBranches[] = {
    {"cbz taken", {0xB110}, {{0, 0}}, "", C + 8, 3},
    {"cbz not taken", {0xB110}, {{0, 1}}, "", C + 2, 1},
    {"cbnz not taken", {0xB910}, {{0, 0}}, "", C + 2, 1},
    {"beq taken", {0xD002}, {}, "Z", C + 8, 3},
    {"beq not taken", {0xD002}, {}, "z", C + 2, 1},
    {"b.w backwards", {0xF7FE, 0xBFFE}, {}, "", C - 0x1000, 3},
    {"bl links", {0xF000, 0xFFFE}, {}, "", C + 0x1000, 3, {{14, (C + 4) | 1}}},
    {"blx register links", {0x4788}, {{1, 0x2001}}, "", 0x2000, 3, {{14, (C + 2) | 1}}},
};

class Branch : public IsaTest, public ::testing::WithParamInterface<BranchCase> {};

TEST_P(Branch, GoesToTargetAtItsCost) {
    const BranchCase& c = GetParam();
    code(c.code);
    for (auto [reg, value] : c.before) cpu.r[reg] = value;
    set_flags(c.flags);
    const uint64_t start = cpu.cycles();
    run();
    EXPECT_EQ(cpu.r[15], c.target);
    EXPECT_EQ(cpu.cycles() - start, c.cycles);
    for (auto [reg, value] : c.after) EXPECT_EQ(cpu.r[reg], value) << "r" << reg;
}

INSTANTIATE_TEST_SUITE_P(Branches, Branch, ::testing::ValuesIn(kBranches),
                         [](const auto& info) { return "case_" + std::to_string(info.index); });

TEST_F(IsaTest, BxToEvenAddressLeavesThumbState) {
    code({0x4770});  // bx lr
    cpu.r[14] = 0x2000;
    run();
    // BX moves bit 0 of the register into the Thumb state bit. A single step is enough, as nothing
    // is executed at the target.
    EXPECT_EQ(cpu.r[15], 0x2000u);
    EXPECT_FALSE(cpu.thumb());
}

struct RefusedCase {
    const char* what;
    std::vector<uint16_t> code;
    uint32_t status;
};

void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.what; }

// Not every coprocessor-space word is NOCP: the last two rows expect UNDEFINSTR for their op1
// values, while mcr and vadd.f32 expect NOCP. Op1 is bits 9 to 4 of the first halfword, so 0xFFED
// gives 111110.
const RefusedCase kRefused[] = {
    {"udf", {0xDE01}, cfsr::kUndefInstr},
    {"udf.w", {0xF7F0, 0xA001}, cfsr::kUndefInstr},
    {"unallocated 16-bit", {0xBA80}, cfsr::kUndefInstr},
    {"unallocated 32-bit", {0xFB90, 0x0000}, cfsr::kUndefInstr},
    {"it with condition 1111", {0xBFF8}, cfsr::kUndefInstr},
    {"ldm.w of one register", {0xE890, 0x0002}, cfsr::kUndefInstr},
    {"mcr", {0xEE01, 0x0F10}, cfsr::kNoCp},
    {"vadd.f32", {0xEE30, 0x0A81}, cfsr::kNoCp},
    {"coprocessor op1 111110", {0xFFED, 0x9235}, cfsr::kUndefInstr},
    {"coprocessor op1 110000", {0xEF02, 0x090B}, cfsr::kUndefInstr},
};

class Refused : public IsaTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(Refused, RaisesUsageFaultWithoutEffect) {
    const RefusedCase& c = GetParam();
    code(c.code);
    // Known values that a wrongly executed instruction would disturb; the ldm.w row, for example,
    // names r1 as its destination.
    cpu.r[0] = 0x1234;
    cpu.r[1] = 0x20000000;
    run();
    EXPECT_EQ(cfsr(), c.status);
    // The PC stays on the refused instruction, unlike SVC, whose return address is the one after
    // it.
    EXPECT_EQ(cpu.r[15], kCode);
    EXPECT_EQ(cpu.r[0], 0x1234u);
    EXPECT_EQ(cpu.r[1], 0x20000000u);
}

INSTANTIATE_TEST_SUITE_P(Encodings, Refused, ::testing::ValuesIn(kRefused),
                         [](const auto& info) { return "case_" + std::to_string(info.index); });

TEST_F(IsaTest, SvcReturnsToTheNextInstruction) {
    code({0xDF05});  // svc #5
    // Exception entry may take more than the step that runs the svc, so step until IPSR shows a
    // handler, with a bound so that a missing exception fails instead of looping.
    for (int i = 0; i < 5 && cpu.ipsr() == 0; ++i) run();
    ASSERT_EQ(cpu.ipsr(), exc::kSvCall);
    // The basic frame holds r0 to r3, r12, lr, pc and xPSR in that order, which puts the return
    // address at word 6, byte 24.
    EXPECT_EQ(read(cpu.r[13] + 24), kCode + 2);  // stacked return address
}

TEST_F(IsaTest, BreakpointHaltsAtItself) {
    code({0xBE01});  // bkpt #1
    EXPECT_EQ(cpu.step(), Halt::Breakpoint);
    EXPECT_EQ(cpu.r[15], kCode);
}

TEST_F(IsaTest, BreakpointIgnoresItCondition) {
    code({0xBF08, 0xBE01});  // it eq; bkpt #1
    cpu.z = false;
    cpu.step();
    // EQ is false here, yet BKPT is unconditional even inside an IT block.
    EXPECT_EQ(cpu.step(), Halt::Breakpoint);
}

TEST_F(IsaTest, StatusRegisterRoundTrip) {
    code({0xF380, 0x8800, 0xF3EF, 0x8100});  // msr apsr_nzcvq, r0; mrs r1, apsr
    // Bits 31 to 27 are N, Z, C, V and Q.
    cpu.r[0] = 0xF8000000;
    run(2);
    EXPECT_TRUE(cpu.n && cpu.z && cpu.c && cpu.v && cpu.q);
    EXPECT_EQ(cpu.r[1], 0xF8000000u);
}

TEST_F(IsaTest, CpsidSetsPrimask) {
    code({0xB672, 0xF3EF, 0x8010});  // cpsid i; mrs r0, primask
    run(2);
    EXPECT_EQ(cpu.r[0], 1u);
}

TEST_F(IsaTest, HintsAndBarriersOnlyTakeTime) {
    // nop; yield; sev; dmb; dsb; isb
    code({0xBF00, 0xBF10, 0xBF40, 0xF3BF, 0x8F5F, 0xF3BF, 0x8F4F, 0xF3BF, 0x8F6F});
    const auto regs = cpu.r;
    run(6);
    // Three 2-byte hints and three 4-byte barriers make 18 bytes.
    EXPECT_EQ(cpu.r[15], kCode + 18);
    for (unsigned i = 0; i < 15; ++i) EXPECT_EQ(cpu.r[i], regs[i]);
    EXPECT_EQ(cfsr(), 0u);
}

}  // namespace
}  // namespace sim::test
