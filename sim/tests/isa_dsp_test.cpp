// The DSP extension: saturation and the sticky Q flag, the parallel
// add/subtract family with GE results, SEL and the halfword packs.
#include "isa_fixture.h"

namespace sim::test {
namespace {

// The ssat rows mostly saturate to 8 bits, -128 to 127: 200 becomes 127 and -200 (0xFFFFFF38)
// becomes -128. Q is only ever set here, so an in-range value leaves it as it was, set or clear.
// In qdadd the doubling of 0x40000000 alone overflows and sets Q, though the addend is 0; qdsub
// doubles 0x20000000 without overflow, and Q stays clear.
const RegisterCase kSaturation[] = {
    {"ssat high", {0xF301, 0x0007}, {{1, 200}}, "q", {{0, 127}}, "Q"},
    {"ssat low", {0xF301, 0x0007}, {{1, 0xFFFFFF38}}, "q", {{0, 0xFFFFFF80}}, "Q"},
    {"ssat in range leaves q", {0xF301, 0x0007}, {{1, 5}}, "q", {{0, 5}}, "q"},
    {"ssat q is sticky", {0xF301, 0x0007}, {{1, 5}}, "Q", {{0, 5}}, "Q"},
    {"usat negative", {0xF381, 0x0008}, {{1, 0xFFFFFFFB}}, "q", {{0, 0}}, "Q"},
    {"usat high", {0xF381, 0x0008}, {{1, 300}}, "q", {{0, 255}}, "Q"},
    {"ssat after asr", {0xF321, 0x100F}, {{1, 0x7FFFFFFF}}, "q", {{0, 0x7FFF}}, "Q"},
    {"ssat16", {0xF321, 0x0007}, {{1, 0x0100FF00}}, "q", {{0, 0x007FFF80}}, "Q"},
    {"usat16", {0xF3A1, 0x0004}, {{1, 0xFFFF0005}}, "q", {{0, 5}}, "Q"},
    {"qadd", {0xFA82, 0xF081}, {{1, 0x7FFFFFFF}, {2, 1}}, "q", {{0, 0x7FFFFFFF}}, "Q"},
    {"qsub", {0xFA82, 0xF0A1}, {{1, 0x80000000}, {2, 1}}, "q", {{0, 0x80000000}}, "Q"},
    {"qdadd doubling saturates", {0xFA82, 0xF091}, {{1, 0}, {2, 0x40000000}}, "q", {{0, 0x7FFFFFFF}}, "Q"},
    {"qdsub", {0xFA82, 0xF0B1}, {{1, 0}, {2, 0x20000000}}, "q", {{0, 0xC0000000}}, "q"},
};

// The last three numbers are the step count, GE before and GE after. Signed GE bits follow the
// full-precision result: 0x7FFF + 1 = 32768 is not negative, so GE is set although the lane reads
// 0x8000. Unsigned adds set GE on carry, unsigned subtracts on no borrow. A halfword lane owns two
// GE bits, hence 0x3 and 0xC. The saturating row must keep GE at 5. For sel, GE 0101 takes bytes 0
// and 2 from r1 and the others from r2.
const RegisterCase kParallel[] = {
    {"sadd16 ge", {0xFA91, 0xF002}, {{1, 0x7FFF0001}, {2, 0x0001FFFF}}, "", {{0, 0x80000000}}, "", 1, 0, 0xF},
    {"sadd16 negative lane",
     {0xFA91, 0xF002},
     {{1, 0xFFFF0001}, {2, 0x00000001}},
     "",
     {{0, 0xFFFF0002}},
     "",
     1,
     0,
     0x3},
    {"uadd8 carries", {0xFA81, 0xF042}, {{1, 0xFF01FF01}, {2, 0x01010101}}, "", {{0, 0x00020002}}, "", 1, 0, 0xA},
    {"usub16 borrow", {0xFAD1, 0xF042}, {{1, 0x00010005}, {2, 0x00020003}}, "", {{0, 0xFFFF0002}}, "", 1, 0, 0x3},
    {"ssub8", {0xFAC1, 0xF002}, {{1, 0x01FF0000}, {2, 0x02010000}}, "", {{0, 0xFFFE0000}}, "", 1, 0, 0x3},
    {"sasx", {0xFAA1, 0xF002}, {{1, 0x00050003}, {2, 0x00010002}}, "", {{0, 0x00070002}}, "", 1, 0, 0xF},
    {"usax", {0xFAE1, 0xF042}, {{1, 0x00050003}, {2, 0x00010002}}, "", {{0, 0x00030004}}, "", 1, 0, 0xC},
    {"qadd16 keeps ge", {0xFA91, 0xF012}, {{1, 0x7FFF8000}, {2, 0x00010001}}, "", {{0, 0x7FFF8001}}, "", 1, 5, 5},
    {"uqsub8", {0xFAC1, 0xF052}, {{1, 0x01020304}, {2, 0x02020202}}, "", {{0, 0x00000102}}, "", 1, 0, 0},
    {"shadd16", {0xFA91, 0xF022}, {{1, 0x7FFF0003}, {2, 0x7FFF0001}}, "", {{0, 0x7FFF0002}}, ""},
    {"uhsub8 negative lane", {0xFAC1, 0xF062}, {{1, 0x00000004}, {2, 0x00000102}}, "", {{0, 0x0000FF01}}, ""},
    {"sel", {0xFAA1, 0xF082}, {{1, 0x11223344}, {2, 0xAABBCCDD}}, "", {{0, 0xAA22CC44}}, "", 1, 0x5, 0x5},
    {"pkhbt", {0xEAC1, 0x4002}, {{1, 0x1111AAAA}, {2, 0x0000BBBB}}, "", {{0, 0xBBBBAAAA}}, ""},
    {"pkhtb", {0xEAC1, 0x4022}, {{1, 0xAAAA1111}, {2, 0xBBBB0000}}, "", {{0, 0xAAAABBBB}}, ""},
};

// Both tables run through the same body, since the Q and GE expectations are part of the rows.
class Dsp : public IsaTableTest {};
TEST_P(Dsp, Executes) { run_case(GetParam()); }
INSTANTIATE_TEST_SUITE_P(Saturation, Dsp, ::testing::ValuesIn(kSaturation), case_name);
INSTANTIATE_TEST_SUITE_P(Parallel, Dsp, ::testing::ValuesIn(kParallel), case_name);

}  // namespace
}  // namespace sim::test
