// Data processing: flag results of the arithmetic at its carry and overflow
// edges, shifts by 0, 32 and 33, the modified-immediate forms and their
// carry, moves, bit fields, extends and byte reversal.
#include "isa_fixture.h"

namespace sim::test {
namespace {

// C after a subtraction means no borrow: 0 - 0 sets it, 0 - 1 clears it, and sbcs with C clear
// takes one more, 5 - 3 - 1 = 1. In "adds shifted register" the shift LSL #1 pushes a 1 out of
// 0x80000000, but the flags come from the addition 1 + 0, so C ends clear. The subw row starts
// with Z set and expects it kept, because that form leaves flags alone. In the cmn row r0 holds 7
// to show that no result is written.
const RegisterCase kArithmetic[] = {
    {"adds carry out", {0x1888}, {{1, 0xFFFFFFFF}, {2, 1}}, "", {{0, 0}}, "nZCv"},
    {"adds signed overflow", {0x1888}, {{1, 0x7FFFFFFF}, {2, 1}}, "", {{0, 0x80000000}}, "NzcV"},
    {"adcs carry in", {0x4148}, {{0, 0xFFFFFFFF}, {1, 0}}, "C", {{0, 0}}, "nZCv"},
    {"sbcs borrow in", {0xEB71, 0x0002}, {{1, 5}, {2, 3}}, "c", {{0, 1}}, "nzCv"},
    {"subs borrow", {0x1E48}, {{1, 0}}, "", {{0, 0xFFFFFFFF}}, "Nzcv"},
    {"subs signed overflow", {0x1E48}, {{1, 0x80000000}}, "", {{0, 0x7FFFFFFF}}, "nzCV"},
    {"cmp borrow", {0x2901}, {{1, 0}}, "", {}, "Nzcv"},
    {"negs zero carries", {0x4248}, {{1, 0}}, "", {{0, 0}}, "nZCv"},
    {"negs int min", {0x4248}, {{1, 0x80000000}}, "", {{0, 0x80000000}}, "NzcV"},
    {"cmp equal", {0x2901}, {{1, 1}}, "", {}, "nZCv"},
    {"cmn wraps to zero", {0xEB11, 0x0F02}, {{1, 0xFFFFFFFE}, {2, 2}, {0, 7}}, "", {{0, 7}}, "nZCv"},
    {"adds shifted register", {0xEB11, 0x0042}, {{1, 1}, {2, 0x80000000}}, "", {{0, 1}}, "nzcv"},
    {"rsb shifted register", {0xEBC1, 0x0052}, {{1, 1}, {2, 8}}, "", {{0, 3}}, ""},
    {"adds imm8 max", {0x30FF}, {{0, 1}}, "", {{0, 0x100}}, "nzcv"},
    {"addw 12-bit", {0xF601, 0x70FF}, {{1, 1}}, "", {{0, 0x1000}}, ""},
    {"subw", {0xF2A1, 0x0001}, {{1, 0}}, "Z", {{0, 0xFFFFFFFF}}, "Z"},
    {"sub.w rotated immediate", {0xF5A1, 0x7080}, {{1, 0x100}}, "", {{0, 0}}, ""},
    {"add sp imm8", {0xA802}, {{13, 0x20000100}}, "", {{0, 0x20000108}}, ""},
    {"sub sp imm7", {0xB084}, {{13, 0x20000100}}, "", {{13, 0x200000F0}}, ""},
};

// Register shifts use the low byte of the count, so 0x100 is a shift by 0 and keeps C. At 32 the
// carry is the last bit shifted out, at 33 LSL has a zero carry, and ROR by 32 leaves the value
// alone but copies bit 31 to C. An immediate LSR count of 0 encodes 32, and an immediate ROR count
// of 0 encodes RRX. Logical operations take C from the shifter: in the tst row 2 shifted left by
// 31 is 0 with carry 1. A rotated immediate sets C from its bit 31, an unrotated one keeps it.
const RegisterCase kShiftsAndLogic[] = {
    {"movs keeps carry", {0x0008}, {{1, 0}}, "C", {{0, 0}}, "nZC"},
    {"lsls by 32", {0x4088}, {{0, 1}, {1, 32}}, "", {{0, 0}}, "nZC"},
    {"lsls by 33", {0x4088}, {{0, 1}, {1, 33}}, "C", {{0, 0}}, "nZc"},
    {"lsls by 0 keeps carry", {0x4088}, {{0, 0x80000000}, {1, 0x100}}, "C", {{0, 0x80000000}}, "NzC"},
    {"lsrs by 32", {0x40C8}, {{0, 0x80000000}, {1, 32}}, "", {{0, 0}}, "nZC"},
    {"asrs by 33", {0x4108}, {{0, 0x80000000}, {1, 33}}, "", {{0, 0xFFFFFFFF}}, "NzC"},
    {"rors by 32", {0x41C8}, {{0, 0x80000001}, {1, 32}}, "c", {{0, 0x80000001}}, "NzC"},
    {"rors by 4", {0x41C8}, {{0, 0x0000000F}, {1, 4}}, "", {{0, 0xF0000000}}, "NzC"},
    {"lsrs imm 32", {0x0808}, {{1, 0x80000000}}, "", {{0, 0}}, "nZC"},
    {"rrxs", {0xEA5F, 0x0031}, {{1, 2}}, "C", {{0, 0x80000001}}, "Nzc"},
    {"lsl.w by register", {0xFA01, 0xF002}, {{1, 3}, {2, 4}}, "", {{0, 0x30}}, ""},
    {"asrs.w by register", {0xFA51, 0xF002}, {{1, 0xC0000000}, {2, 31}}, "", {{0, 0xFFFFFFFF}}, "NzC"},
    {"orr replicated immediate", {0xF041, 0x20FF}, {{1, 1}}, "", {{0, 0xFF00FF01}}, ""},
    {"mov.w replicated low bytes", {0xF04F, 0x10AB}, {}, "", {{0, 0x00AB00AB}}, ""},
    {"ands rotated immediate sets carry", {0xF011, 0x4000}, {{1, 0x80000000}}, "c", {{0, 0x80000000}}, "NzC"},
    {"ands plain immediate keeps carry", {0xF011, 0x00FF}, {{1, 0x100}}, "C", {{0, 0}}, "nZC"},
    {"tst shifter carry", {0xEA11, 0x7FC2}, {{1, 0}, {2, 2}}, "", {}, "nZC"},
    {"teq", {0xF091, 0x0F01}, {{1, 1}}, "", {}, "nZ"},
    {"orns asr", {0xEA71, 0x1022}, {{1, 0}, {2, 0x80000000}}, "", {{0, 0x07FFFFFF}}, "nz"},
    {"mvns.w", {0xEA7F, 0x0001}, {{1, 0xFFFFFFFF}}, "", {{0, 0}}, "nZ"},
    {"mvn immediate", {0xF06F, 0x0000}, {}, "", {{0, 0xFFFFFFFF}}, ""},
    {"bics immediate", {0xF031, 0x0001}, {{1, 1}}, "", {{0, 0}}, "nZ"},
    {"eor ror", {0xEA81, 0x1032}, {{1, 0xF0000000}, {2, 0x0000000F}}, "", {{0, 0}}, ""},
};

// The PC reads as the instruction address plus 4, and adr rounds it down to a word: after the nop
// it is kCode + 6, rounded to kCode + 4, plus 4 gives kCode + 8. Bit-field encodings hold the
// lowest and highest bit for bfi and bfc, but the width minus one for ubfx and sbfx. The bfi row
// puts 0x78 into bits 4 to 11 and must keep the bits around it. In sxtab16 each half is added on
// its own: -1 + 1 = 0 carries nothing into its neighbour, and -128 + 1 gives 0xFF81.
const RegisterCase kMovesAndBits[] = {
    {"adr.w", {0xF20F, 0x0004}, {}, "", {{0, IsaTest::kCode + 8}}, ""},
    {"adr aligns pc", {0xBF00, 0xA001}, {}, "", {{0, IsaTest::kCode + 8}}, "", 2},
    {"add pc operand", {0x4478}, {{0, 0x10}}, "", {{0, IsaTest::kCode + 4 + 0x10}}, ""},
    {"movw movt", {0xF64B, 0x60EF, 0xF6CD, 0x60AD}, {}, "", {{0, 0xDEADBEEF}}, "", 2},
    {"bfi", {0xF361, 0x100B}, {{0, 0xFFFFFFFF}, {1, 0x12345678}}, "", {{0, 0xFFFFF78F}}, ""},
    {"bfc 31 bits", {0xF36F, 0x001E}, {{0, 0xFFFFFFFF}}, "", {{0, 0x80000000}}, ""},
    {"ubfx", {0xF3C1, 0x7003}, {{1, 0xA0000000}}, "", {{0, 0xA}}, ""},
    {"sbfx", {0xF341, 0x7003}, {{1, 0xA0000000}}, "", {{0, 0xFFFFFFFA}}, ""},
    {"clz of zero", {0xFAB1, 0xF081}, {{1, 0}}, "", {{0, 32}}, ""},
    {"clz", {0xFAB1, 0xF081}, {{1, 0x00010000}}, "", {{0, 15}}, ""},
    {"rbit", {0xFA91, 0xF0A1}, {{1, 0x00000001}}, "", {{0, 0x80000000}}, ""},
    {"rev", {0xBA08}, {{1, 0x12345678}}, "", {{0, 0x78563412}}, ""},
    {"rev16", {0xBA48}, {{1, 0x12345678}}, "", {{0, 0x34127856}}, ""},
    {"revsh", {0xBAC8}, {{1, 0x000080FF}}, "", {{0, 0xFFFFFF80}}, ""},
    {"sxtb", {0xB248}, {{1, 0x00000180}}, "", {{0, 0xFFFFFF80}}, ""},
    {"uxth", {0xB288}, {{1, 0xFFFF8001}}, "", {{0, 0x8001}}, ""},
    {"sxtab ror 8", {0xFA42, 0xF091}, {{1, 0x0000FF00}, {2, 10}}, "", {{0, 9}}, ""},
    {"uxtb16", {0xFA3F, 0xF081}, {{1, 0x12345678}}, "", {{0, 0x00340078}}, ""},
    {"sxtab16", {0xFA22, 0xF081}, {{1, 0x00FF0080}, {2, 0x00010001}}, "", {{0, 0x0000FF81}}, ""},
};

// SP[1:0] read as zero whatever is written to SP.
const RegisterCase kStackPointerWrites[] = {
    {"mov sp r3", {0x469D}, {{3, 0x20001003}}, "", {{13, 0x20001000}}, ""},
    {"add sp r3", {0x449D}, {{3, 3}, {13, 0x20001000}}, "", {{13, 0x20001000}}, ""},
    {"add.w sp sp 1", {0xF10D, 0x0D01}, {{13, 0x20001000}}, "", {{13, 0x20001000}}, ""},
    {"addw sp sp 6", {0xF20D, 0x0D06}, {{13, 0x20001000}}, "", {{13, 0x20001004}}, ""},
    {"orr.w sp r3", {0xEA43, 0x0D03}, {{3, 0x20001002}}, "", {{13, 0x20001000}}, ""},
};

// One body serves four tables; the prefix given at each instantiation keeps their test names apart
// and shows which table a failure came from.
class DataProcessing : public IsaTableTest {};
TEST_P(DataProcessing, Executes) { run_case(GetParam()); }
INSTANTIATE_TEST_SUITE_P(Arithmetic, DataProcessing, ::testing::ValuesIn(kArithmetic), case_name);
INSTANTIATE_TEST_SUITE_P(ShiftsAndLogic, DataProcessing, ::testing::ValuesIn(kShiftsAndLogic), case_name);
INSTANTIATE_TEST_SUITE_P(MovesAndBits, DataProcessing, ::testing::ValuesIn(kMovesAndBits), case_name);
INSTANTIATE_TEST_SUITE_P(StackPointerWrites, DataProcessing, ::testing::ValuesIn(kStackPointerWrites), case_name);

TEST_F(IsaTest, MovToPcBranchesIgnoringBitZero) {
    code({0x468F});  // mov pc, r1
    cpu.r[1] = 0x2001;
    run();
    // Bit 0 is dropped from the address, not taken as a state bit as BX does, so the processor
    // stays in Thumb state whatever the register holds.
    EXPECT_EQ(cpu.r[15], 0x2000u);
    EXPECT_TRUE(cpu.thumb());
}

}  // namespace
}  // namespace sim::test
