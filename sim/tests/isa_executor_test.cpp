// The executor's fast paths: decoded instructions are reused only while the
// code is unchanged, and instructions at the edge of a memory region or
// outside RAM and flash still fetch (and fault) halfword by halfword.
#include "isa_fixture.h"

namespace sim::test {
namespace {

// The replacement decodes to another table entry than the original.
constexpr uint16_t kMovsR0_1 = 0x2001, kAddsR0R1_1 = 0x1C48, kStrhR1R2 = 0x8011;

TEST_F(IsaTest, CodeStoredByTheProgramIsDecodedAfresh) {
    code({kStrhR1R2, kMovsR0_1});
    cpu.r[15] = kCode + 2;
    run();  // runs (and decodes) the MOVS once
    ASSERT_EQ(cpu.r[0], 1u);

    cpu.r[15] = kCode;
    cpu.r[1] = kAddsR0R1_1;
    cpu.r[2] = kCode + 2;
    run(2);  // STRH replaces the MOVS with an ADDS, which then runs
    EXPECT_EQ(cpu.r[0], kAddsR0R1_1 + 1u);
}

TEST_F(IsaTest, CodeWrittenByTheLoaderIsDecodedAfresh) {
    code({kMovsR0_1});
    run();
    ASSERT_EQ(cpu.r[0], 1u);

    code({kAddsR0R1_1});
    cpu.r[15] = kCode;
    cpu.r[1] = 41;
    run();
    EXPECT_EQ(cpu.r[0], 42u);
}

// The block executor (Cpu::run) keeps a decoded block only while its code
// is unchanged: a store of the block itself ends it, so the rewritten
// instruction runs as written.
TEST_F(IsaTest, BlockRunsTheInstructionItsOwnStoreRewrote) {
    code({kStrhR1R2, kMovsR0_1, 0xE7FE});  // STRH; MOVS r0, #1; B .
    cpu.r[1] = kAddsR0R1_1;
    cpu.r[2] = kData;  // the first pass stores elsewhere and builds the block
    uint64_t until = cpu.cycles() + 3;
    cpu.run(until);
    ASSERT_EQ(cpu.r[0], 1u);

    cpu.r[15] = kCode;
    cpu.r[2] = kCode + 2;
    until = cpu.cycles() + 3;
    cpu.run(until);
    EXPECT_EQ(cpu.r[0], kAddsR0R1_1 + 1u);
}

// Stores do not end blocks in RAM: a store into a block cached earlier in
// the same run invalidates it. The loop's first pass runs the MOVS, its
// second the ADDS that the STRH wrote over it.
TEST_F(IsaTest, BlockRunsCodeAnotherBlockRewrote) {
    code({0xE006,  // B loop
          kStrhR1R2,
          0xE004,  // B loop
          0xE7FE, 0xE7FE, 0xE7FE, 0xE7FE, 0xE7FE,
          kMovsR0_1,  // loop: MOVS r0, #1
          0x3C01,     // SUBS r4, #1
          0xD1F5,     // BNE the STRH
          0xE7FE});
    cpu.r[1] = kAddsR0R1_1;
    cpu.r[2] = kCode + 0x10;
    cpu.r[4] = 2;
    const uint64_t until = cpu.cycles() + 40;
    cpu.run(until);
    EXPECT_EQ(cpu.r[4], 0u);
    EXPECT_EQ(cpu.r[0], kAddsR0R1_1 + 1u);
}

TEST_F(IsaTest, BlockRunsCodeTheLoaderRewrote) {
    code({kMovsR0_1, 0xE7FE});
    uint64_t until = cpu.cycles() + 2;
    cpu.run(until);
    ASSERT_EQ(cpu.r[0], 1u);

    code({kAddsR0R1_1});
    cpu.r[15] = kCode;
    cpu.r[1] = 41;
    until = cpu.cycles() + 2;
    cpu.run(until);
    EXPECT_EQ(cpu.r[0], 42u);
}

// The code memory ends at 0x10000: the last halfword holds a whole 16-bit
// instruction, but a 32-bit one there has no second half.
TEST_F(IsaTest, InstructionInTheLastHalfwordOfMemoryRuns) {
    code(0xFFFE, {kMovsR0_1});
    cpu.r[15] = 0xFFFE;
    run();
    EXPECT_EQ(cpu.r[0], 1u);
    EXPECT_EQ(cpu.r[15], 0x10000u);
    EXPECT_EQ(cfsr(), 0u);
}

TEST_F(IsaTest, WideInstructionRunningOffTheEndOfMemoryIsAFetchFault) {
    code(0xFFFE, {0xF04F});  // first half of MOV.W r0, #imm
    cpu.r[15] = 0xFFFE;
    run();
    EXPECT_EQ(cfsr(), cfsr::kIbusErr);
}

}  // namespace
}  // namespace sim::test
