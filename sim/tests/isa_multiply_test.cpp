// Multiplies and divides: 32-bit and long forms with accumulate, the DSP
// halfword multiplies and their Q flag, and division's edge cases including
// the divide-by-zero trap.
#include "isa_fixture.h"

namespace sim::test {
namespace {

// Drives single instructions through table rows that give the halfwords to run, the starting
// registers and flags, and the registers and flags expected afterwards. Both tables feed one
// parameterized fixture, while the trap and the cycle counts need CPU state a row doesn't carry
// and so get tests of their own. Operands sit where a wrong rule shows: umaal's largest inputs
// give (2^32-1)^2 + 2*(2^32-1) = 2^64-1, which just fits, and smlawt turns -1/65536 into -1, so
// adding 5 gives 4 where truncation would give 5.
const RegisterCase kMultiplies[] = {
    {"muls zero result", {0x4348}, {{0, 0x10000}, {1, 0x10000}}, "", {{0, 0}}, "nZ"},
    {"mla", {0xFB01, 0x3002}, {{1, 3}, {2, 4}, {3, 5}}, "", {{0, 17}}, ""},
    {"mls", {0xFB01, 0x3012}, {{1, 3}, {2, 4}, {3, 5}}, "", {{0, 0xFFFFFFF9}}, ""},
    {"umull max", {0xFBA2, 0x0103}, {{2, 0xFFFFFFFF}, {3, 0xFFFFFFFF}}, "", {{0, 1}, {1, 0xFFFFFFFE}}, ""},
    {"smull negative", {0xFB82, 0x0103}, {{2, 0xFFFFFFFF}, {3, 2}}, "", {{0, 0xFFFFFFFE}, {1, 0xFFFFFFFF}}, ""},
    {"umlal carries into high", {0xFBE2, 0x0103}, {{0, 0xFFFFFFFF}, {1, 0}, {2, 1}, {3, 1}}, "", {{0, 0}, {1, 1}}, ""},
    {"smlal negative",
     {0xFBC2, 0x0103},
     {{0, 0}, {1, 0}, {2, 0xFFFFFFFF}, {3, 1}},
     "",
     {{0, 0xFFFFFFFF}, {1, 0xFFFFFFFF}},
     ""},
    {"umaal cannot overflow",
     {0xFBE2, 0x0163},
     {{0, 0xFFFFFFFF}, {1, 0xFFFFFFFF}, {2, 0xFFFFFFFF}, {3, 0xFFFFFFFF}},
     "",
     {{0, 0xFFFFFFFF}, {1, 0xFFFFFFFF}},
     ""},
    {"smulbb", {0xFB11, 0xF002}, {{1, 0x0000FFFF}, {2, 2}}, "", {{0, 0xFFFFFFFE}}, ""},
    {"smultb", {0xFB11, 0xF022}, {{1, 0x80000000}, {2, 0x8000}}, "", {{0, 0x40000000}}, ""},
    {"smlabb overflow sets q",
     {0xFB11, 0x3002},
     {{1, 0x8000}, {2, 0x8000}, {3, 0x40000000}},
     "q",
     {{0, 0x80000000}},
     "Q"},
    {"smulwb", {0xFB31, 0xF002}, {{1, 0x40000000}, {2, 2}}, "", {{0, 0x8000}}, ""},
    {"smlawt floors", {0xFB31, 0x3012}, {{1, 0xFFFFFFFF}, {2, 0x00010000}, {3, 5}}, "q", {{0, 4}}, "q"},
    {"smuad overflow sets q", {0xFB21, 0xF002}, {{1, 0x80008000}, {2, 0x80008000}}, "q", {{0, 0x80000000}}, "Q"},
    {"smusdx", {0xFB41, 0xF012}, {{1, 0x00030002}, {2, 0x00050007}}, "", {{0, 0xFFFFFFF5}}, ""},
    {"smlad", {0xFB21, 0x3002}, {{1, 0x00020003}, {2, 0x00040005}, {3, 1}}, "", {{0, 24}}, ""},
    {"smlsd", {0xFB41, 0x3002}, {{1, 0x00020003}, {2, 0x00040005}, {3, 1}}, "", {{0, 8}}, ""},
    {"smlald",
     {0xFBC2, 0x01C3},
     {{0, 0xFFFFFFFF}, {1, 0}, {2, 0x00020003}, {3, 0x00040005}},
     "",
     {{0, 0x16}, {1, 1}},
     ""},
    {"smlsldx", {0xFBD2, 0x01D3}, {{0, 0}, {1, 0}, {2, 0x00020003}, {3, 0x00040005}}, "", {{0, 2}, {1, 0}}, ""},
    {"smlalbb", {0xFBC2, 0x0183}, {{0, 0}, {1, 0}, {2, 0xFFFF}, {3, 1}}, "", {{0, 0xFFFFFFFF}, {1, 0xFFFFFFFF}}, ""},
    {"smmul", {0xFB51, 0xF002}, {{1, 0x40000000}, {2, 4}}, "", {{0, 1}}, ""},
    {"smmulr rounds", {0xFB51, 0xF012}, {{1, 0x40000000}, {2, 2}}, "", {{0, 1}}, ""},
    {"smmla", {0xFB51, 0x3002}, {{1, 0x40000000}, {2, 4}, {3, 2}}, "", {{0, 3}}, ""},
    {"smmls", {0xFB61, 0x3002}, {{1, 0x40000000}, {2, 4}, {3, 2}}, "", {{0, 1}}, ""},
    {"usad8", {0xFB71, 0xF002}, {{1, 0x01020304}, {2, 0x04030201}}, "", {{0, 8}}, ""},
    {"usada8", {0xFB71, 0x3002}, {{1, 0x01020304}, {2, 0x04030201}, {3, 100}}, "", {{0, 108}}, ""},
};

// Signed division rounds toward zero: 7 / -2 is -3 (0xFFFFFFFD), where rounding down would give
// -4. The most negative value over -1 would be 2^31, which wraps back to 0x80000000. The by-zero
// rows start r0 at 5, so the expected 0 must have been written.
const RegisterCase kDivides[] = {
    {"sdiv truncates", {0xFB91, 0xF0F2}, {{1, 7}, {2, 0xFFFFFFFE}}, "", {{0, 0xFFFFFFFD}}, ""},
    {"sdiv int min by minus one", {0xFB91, 0xF0F2}, {{1, 0x80000000}, {2, 0xFFFFFFFF}}, "", {{0, 0x80000000}}, "v"},
    {"sdiv by zero", {0xFB91, 0xF0F2}, {{0, 5}, {1, 7}, {2, 0}}, "", {{0, 0}}, ""},
    {"udiv", {0xFBB1, 0xF0F2}, {{1, 0xFFFFFFFF}, {2, 2}}, "", {{0, 0x7FFFFFFF}}, ""},
    {"udiv by zero", {0xFBB1, 0xF0F2}, {{0, 5}, {1, 7}, {2, 0}}, "", {{0, 0}}, ""},
};

class Multiply : public IsaTableTest {};
TEST_P(Multiply, Executes) { run_case(GetParam()); }
INSTANTIATE_TEST_SUITE_P(Multiplies, Multiply, ::testing::ValuesIn(kMultiplies), case_name);
// Both suites share the fixture, so their prefixes have to differ to keep the test names unique.
INSTANTIATE_TEST_SUITE_P(Divides, Multiply, ::testing::ValuesIn(kDivides), case_name);

TEST_F(IsaTest, DivideByZeroTrapsWhenEnabled) {
    cpu.scs().scb.ccr |= Scb::kDiv0Trp;
    code({0xFBB1, 0xF0F2});  // udiv r0, r1, r2
    // A nonzero start value tells a trapped divide, which leaves r0 alone, from an untrapped one,
    // which writes 0.
    cpu.r[0] = 5;
    cpu.r[1] = 7;
    cpu.r[2] = 0;
    run();
    // Equality, not a mask, so no other fault bit may be set either.
    EXPECT_EQ(cfsr(), cfsr::kDivByZero);
    EXPECT_EQ(cpu.r[0], 5u);
    // The pc still points at the divide; a completed 4-byte instruction would have moved it on.
    EXPECT_EQ(cpu.r[15], kCode);
}

TEST_F(IsaTest, DivideCostGrowsWithQuotientBits) {
    // Two copies of the divide, one for each run() below.
    code({0xFBB1, 0xF0F2, 0xFBB1, 0xF0F2});
    cpu.r[1] = 3;
    cpu.r[2] = 5;
    const uint64_t start = cpu.cycles();
    run();
    const uint64_t small = cpu.cycles() - start;
    // 3 / 5 has quotient 0 and costs the least; this quotient is 0xFFFFFFFF and uses all 32 bits.
    cpu.r[1] = 0xFFFFFFFF;
    cpu.r[2] = 1;
    run();
    // Taking off the first divide's share leaves only the second: a total of 14 minus 2 gives 12.
    const uint64_t large = cpu.cycles() - start - small;
    EXPECT_EQ(small, 2u);
    EXPECT_EQ(large, 12u);
}

}  // namespace
}  // namespace sim::test
