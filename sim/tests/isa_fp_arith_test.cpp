// The FPv4-SP arithmetic: the architecture's special cases as a table, and
// every rounding mode checked against the host's IEEE arithmetic on random
// operands (results and the flags both define the same way).
#include "isa/fp_arith.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstring>
#include <random>

namespace {

using namespace sim::isa::fp;

// Feeds raw single-precision bit patterns to Unit and compares the returned bits and the FPSCR
// flags, so a wrong zero sign or NaN payload shows as plainly as a wrong value. Unit works on the
// caller's fpscr variable: a test presets the control bits there, runs an operation, and reads the
// raised flags from the same variable. Flags accumulate, so table rows each start with a fresh
// word and the longer conversion test clears it between groups. The random test runs an operation
// on the host first, then on Unit under the same rounding mode.
constexpr uint32_t kOne = 0x3F800000;
constexpr uint32_t kTwo = 0x40000000;
constexpr uint32_t kInf = 0x7F800000;
constexpr uint32_t kNegInf = 0xFF800000;
constexpr uint32_t kNegZero = 0x80000000;
constexpr uint32_t kQuietNan = 0x7FC12345;
// Differs from kQuietNan in bit 22 alone, the quiet bit, so quietening it gives exactly that
// constant: 0x7F812345 | 0x00400000 = 0x7FC12345.
constexpr uint32_t kSignallingNan = 0x7F812345;
constexpr uint32_t kSmallestDenormal = 0x00000001;
constexpr uint32_t kMinNormal = 0x00800000;
constexpr uint32_t kMaxNormal = 0x7F7FFFFF;

// The enumerator's numeric value is used directly as the FPSCR field, so the values in Rounding
// must stay equal to the field's encoding.
uint32_t rmode(Rounding r) { return static_cast<uint32_t>(r) << kFpscrRModePos; }

enum class Op { Add, Sub, Mul, Div, Sqrt, Fma, Cmp, Cmpe };

// Gives the operations one signature so that tables and loops can pick them by value. Sqrt ignores
// b and c. Fma passes c first because it is the addend: the result is c + a * b. The two compares
// return the N, Z, C and V bits as their result instead of leaving them in FPSCR, so 1 against 2
// returns kFpscrN; the last argument makes a quiet NaN raise the invalid flag too.
uint32_t apply(Op op, Unit& unit, uint32_t a, uint32_t b, uint32_t c = 0) {
    switch (op) {
    case Op::Add: return unit.add(a, b);
    case Op::Sub: return unit.sub(a, b);
    case Op::Mul: return unit.mul(a, b);
    case Op::Div: return unit.div(a, b);
    case Op::Sqrt: return unit.sqrt(a);
    case Op::Fma: return unit.fused_mul_add(c, a, b);
    case Op::Cmp: return unit.compare(a, b, false);
    case Op::Cmpe: return unit.compare(a, b, true);
    }
    // Not reached for the enumerators above; it gives the function a return value on the path
    // after the switch.
    return 0;
}

// One operation with its full outcome. Unused operands are written as 0, and for a compare the
// result field holds the condition bits.
struct Case {
    const char* what;
    Op op;
    uint32_t control;  // FPSCR before
    uint32_t a, b, c;
    uint32_t result;
    uint32_t flags;  // FPSCR after, less the control bits
};

TEST(FpArith, ArchitectureSpecialCases) {
    const uint32_t fz = kFpscrFz;
    const uint32_t dn = kFpscrDn;
    // Some rows pin down intermediate precision. In "rounds once" the factors are 1 + 2^-23, whose
    // exact square is 1 + 2^-22 + 2^-46; adding -(1 + 2^-22) leaves 2^-46, or 0x28800000, where a
    // product rounded first would leave 0. In the tiny-product rows the product of about 2^-298
    // lies far below the addend's last bit but still decides the rounding: -1 plus it, toward
    // zero, is 0xBF7FFFFF, and the result is inexact.
    const Case cases[] = {
        {"1 + 1", Op::Add, 0, kOne, kOne, 0, kTwo, 0},
        {"x - x is +0 when rounding to nearest", Op::Sub, 0, kOne, kOne, 0, 0, 0},
        {"x - x is -0 when rounding to minus infinity", Op::Sub, rmode(Rounding::MinusInfinity), kOne, kOne, 0,
         kNegZero, 0},
        {"-0 + -0", Op::Add, 0, kNegZero, kNegZero, 0, kNegZero, 0},
        {"inf - inf is the default NaN", Op::Add, 0, kInf, kNegInf, 0, kDefaultNan, kFpscrIoc},
        {"quiet NaN propagates without a flag", Op::Add, 0, kOne, kQuietNan, 0, kQuietNan, 0},
        {"a NaN subtrahend keeps its sign", Op::Sub, 0, kOne, kQuietNan, 0, kQuietNan, 0},
        {"signalling NaN is quietened and flagged", Op::Add, 0, kQuietNan, kSignallingNan, 0, 0x7FC12345, kFpscrIoc},
        {"the first signalling NaN wins over a quiet one", Op::Mul, 0, 0xFFC00001, 0x7F800001, 0, 0x7FC00001,
         kFpscrIoc},
        {"default NaN mode replaces a propagated NaN", Op::Add, dn, kOne, kQuietNan, 0, kDefaultNan, 0},
        {"inf * 0", Op::Mul, 0, kInf, 0, 0, kDefaultNan, kFpscrIoc},
        {"1 / 0", Op::Div, 0, kOne, 0, 0, kInf, kFpscrDzc},
        {"-1 / +0", Op::Div, 0, 0xBF800000, 0, 0, kNegInf, kFpscrDzc},
        {"inf / 0 raises no division by zero", Op::Div, 0, kInf, 0, 0, kInf, 0},
        {"0 / 0", Op::Div, 0, 0, 0, 0, kDefaultNan, kFpscrIoc},
        {"1 / 3 is inexact", Op::Div, 0, kOne, 0x40400000, 0, 0x3EAAAAAB, kFpscrIxc},
        {"1 / 3 toward zero", Op::Div, rmode(Rounding::Zero), kOne, 0x40400000, 0, 0x3EAAAAAA, kFpscrIxc},
        {"sqrt -0 is -0", Op::Sqrt, 0, kNegZero, 0, 0, kNegZero, 0},
        {"sqrt -1", Op::Sqrt, 0, 0xBF800000, 0, 0, kDefaultNan, kFpscrIoc},
        {"sqrt 2", Op::Sqrt, 0, kTwo, 0, 0, 0x3FB504F3, kFpscrIxc},
        {"overflow to infinity", Op::Mul, 0, kMaxNormal, kTwo, 0, kInf, kFpscrOfc | kFpscrIxc},
        {"overflow toward zero gives the largest normal", Op::Mul, rmode(Rounding::Zero), kMaxNormal, kTwo, 0,
         kMaxNormal, kFpscrOfc | kFpscrIxc},
        {"exact denormal result raises no underflow", Op::Mul, 0, kMinNormal, 0x3F000000, 0, 0x00400000, 0},
        {"inexact denormal result underflows", Op::Mul, 0, 0x00800001, 0x3F000000, 0, 0x00400000,
         kFpscrUfc | kFpscrIxc},
        // Tiny before rounding, rounded up to the smallest normal: underflow
        // on this core, where a host detecting tininess after rounding says none.
        {"tininess is detected before rounding", Op::Mul, 0, 0x007FFFFF, 0x3F800001, 0, kMinNormal,
         kFpscrUfc | kFpscrIxc},
        {"flush-to-zero flushes a denormal input", Op::Add, fz, kSmallestDenormal, kOne, 0, kOne, kFpscrIdc},
        {"flush-to-zero flushes a tiny result", Op::Mul, fz, kMinNormal, 0x3F000000, 0, 0, kFpscrUfc},
        {"flushed result keeps its sign", Op::Mul, fz, kMinNormal, 0xBF000000, 0, kNegZero, kFpscrUfc},
        {"denormal input without flush-to-zero", Op::Add, 0, kSmallestDenormal, kSmallestDenormal, 0, 2, 0},
        {"fused multiply-add rounds once", Op::Fma, 0, 0x3F800001, 0x3F800001, 0xBF800002, 0x28800000, 0},
        {"fused: inf * 0 + quiet NaN is the default NaN", Op::Fma, 0, kInf, 0, kQuietNan, kDefaultNan, kFpscrIoc},
        {"fused: the addend's NaN comes first", Op::Fma, 0, kQuietNan, kOne, 0x7FC00002, 0x7FC00002, 0},
        {"fused: inf - inf", Op::Fma, 0, kInf, kOne, kNegInf, kDefaultNan, kFpscrIoc},
        {"fused: huge addend, tiny product", Op::Fma, rmode(Rounding::MinusInfinity), kSmallestDenormal,
         kSmallestDenormal, kOne, kOne, kFpscrIxc},
        {"fused: tiny product above a negative addend", Op::Fma, rmode(Rounding::Zero), kSmallestDenormal,
         kSmallestDenormal, 0xBF800000, 0xBF7FFFFF, kFpscrIxc},
        {"fused: tiny negative product", Op::Fma, rmode(Rounding::Zero), kSmallestDenormal, 0x80000001, kOne,
         0x3F7FFFFF, kFpscrIxc},
        {"compare equal zeros", Op::Cmp, 0, 0, kNegZero, 0, kFpscrZ | kFpscrC, 0},
        {"compare less", Op::Cmp, 0, kOne, kTwo, 0, kFpscrN, 0},
        {"compare greater", Op::Cmp, 0, kInf, kMaxNormal, 0, kFpscrC, 0},
        {"compare quiet NaN", Op::Cmp, 0, kQuietNan, kOne, 0, kFpscrC | kFpscrV, 0},
        {"compare-with-exception quiet NaN", Op::Cmpe, 0, kQuietNan, kOne, 0, kFpscrC | kFpscrV, kFpscrIoc},
        {"compare signalling NaN", Op::Cmp, 0, kOne, kSignallingNan, 0, kFpscrC | kFpscrV, kFpscrIoc},
        {"compare flushes denormals", Op::Cmp, fz, kSmallestDenormal, 0, 0, kFpscrZ | kFpscrC, kFpscrIdc},
    };
    for (const Case& c : cases) {
        // A fresh word for each row, so flags raised by one row cannot satisfy or spoil the next.
        uint32_t fpscr = c.control;
        Unit unit(fpscr);
        EXPECT_EQ(apply(c.op, unit, c.a, c.b, c.c), c.result) << c.what;
        // Masking off the control bits leaves what the operation raised, and the exact comparison
        // also catches a flag that should not be there.
        EXPECT_EQ(fpscr & ~c.control, c.flags) << c.what;
    }
}

// A float to fixed-point conversion: the value is scaled by 2^fraction_bits, rounded, and
// saturated to the given width and signedness. With round_to_zero set the conversion truncates;
// otherwise it takes the mode from the control word.
struct ConversionCase {
    const char* what;
    uint32_t control;
    uint32_t value;
    unsigned bits, fraction_bits;
    bool is_unsigned, round_to_zero;
    uint32_t result, flags;
};

TEST(FpArith, ToFixed) {
    // Saturation reports invalid without inexact, while a fraction lost within range reports
    // inexact. So -0.25 to unsigned truncates to 0 with kFpscrIxc, but -1 lies out of range and
    // gives 0 with kFpscrIoc. For 1.5 with 16 fraction bits the result is 1.5 * 65536 = 0x18000. A
    // 16-bit signed result is sign-extended to the whole register, hence 0xFFFFFFFF for -1, and
    // 32768 (0x47000000) stops at 0x7FFF.
    const ConversionCase cases[] = {
        {"2.5 to nearest even", 0, 0x40200000, 32, 0, false, false, 2, kFpscrIxc},
        {"3.5 to nearest even", 0, 0x40600000, 32, 0, false, false, 4, kFpscrIxc},
        {"-2.5 toward zero", 0, 0xC0200000, 32, 0, false, true, static_cast<uint32_t>(-2), kFpscrIxc},
        {"-2.5 toward minus infinity", rmode(Rounding::MinusInfinity), 0xC0200000, 32, 0, false, false,
         static_cast<uint32_t>(-3), kFpscrIxc},
        {"-0.25 toward zero to unsigned is 0", 0, 0xBE800000, 32, 0, true, true, 0, kFpscrIxc},
        {"-1 to unsigned saturates", 0, 0xBF800000, 32, 0, true, true, 0, kFpscrIoc},
        {"2^31 saturates", 0, 0x4F000000, 32, 0, false, true, 0x7FFFFFFF, kFpscrIoc},
        {"-2^31 fits", 0, 0xCF000000, 32, 0, false, true, 0x80000000, 0},
        {"2^32 unsigned saturates", 0, 0x4F800000, 32, 0, true, true, 0xFFFFFFFF, kFpscrIoc},
        {"+inf", 0, kInf, 32, 0, false, true, 0x7FFFFFFF, kFpscrIoc},
        {"-inf unsigned", 0, kNegInf, 32, 0, true, true, 0, kFpscrIoc},
        {"NaN is 0", 0, kQuietNan, 32, 0, false, true, 0, kFpscrIoc},
        {"huge value", 0, kMaxNormal, 32, 0, false, true, 0x7FFFFFFF, kFpscrIoc},
        {"1.5 in 16.16 fixed point", 0, 0x3FC00000, 32, 16, false, true, 0x18000, 0},
        {"16-bit fixed point saturates", 0, 0x47000000, 16, 0, false, true, 0x7FFF, kFpscrIoc},
        {"16-bit signed -1", 0, 0xBF800000, 16, 0, false, true, 0xFFFFFFFF, 0},
        {"a denormal flushed", kFpscrFz, kSmallestDenormal, 32, 0, false, true, 0, kFpscrIdc},
        {"tiny value is inexact", 0, kSmallestDenormal, 32, 0, false, true, 0, kFpscrIxc},
        {"tiny value toward plus infinity", rmode(Rounding::PlusInfinity), kSmallestDenormal, 32, 0, false, false, 1,
         kFpscrIxc},
    };
    for (const ConversionCase& c : cases) {
        uint32_t fpscr = c.control;
        Unit unit(fpscr);
        EXPECT_EQ(unit.to_fixed(c.value, c.bits, c.fraction_bits, c.is_unsigned, c.round_to_zero), c.result) << c.what;
        EXPECT_EQ(fpscr & ~c.control, c.flags) << c.what;
    }
}

TEST(FpArith, FromFixedAndHalfPrecision) {
    uint32_t fpscr = 0;
    Unit unit(fpscr);
    // The same bits read as signed are -1, which is exact; read as unsigned on the next line they
    // need 32 significant bits and have to round.
    EXPECT_EQ(unit.from_fixed(0xFFFFFFFF, 32, 0, false), 0xBF800000u);
    EXPECT_EQ(unit.from_fixed(0xFFFFFFFF, 32, 0, true), 0x4F800000u);  // 2^32 - 1 rounds to 2^32
    // Covers both conversions above, of which the unsigned one is inexact.
    EXPECT_EQ(fpscr, kFpscrIxc);
    fpscr = 0;
    EXPECT_EQ(unit.from_fixed(0x18000, 32, 16, false), 0x3FC00000u);
    // With a width of 16 the sign is taken from bit 15, so 0x8000 is negative although the 32-bit
    // argument is not.
    EXPECT_EQ(unit.from_fixed(0x8000, 16, 0, false), 0xC7000000u);  // -32768
    EXPECT_EQ(unit.from_fixed(0, 32, 0, false), 0u);
    EXPECT_EQ(fpscr, 0u);
    // Fixed-point VCVT rounds to nearest whatever FPSCR's mode; the integer form follows it.
    fpscr = rmode(Rounding::Zero);
    // The fifth argument selects rounding to nearest despite the mode set above. 2^24 + 1 lies
    // halfway between two floats and goes to the even one, 2^24, which truncation would give as
    // well. 2^24 + 3 on the next line tells the two apart: nearest even is 2^24 + 4 (0x4B800002),
    // truncation gives 2^24 + 2 (0x4B800001).
    EXPECT_EQ(unit.from_fixed(0x01000001, 32, 0, false, true), 0x4B800000u);
    EXPECT_EQ(unit.from_fixed(0x01000003, 32, 0, false, true), 0x4B800002u);
    EXPECT_EQ(unit.from_fixed(0x01000003, 32, 0, false), 0x4B800001u);
    fpscr = 0;

    EXPECT_EQ(unit.half_to_single(0x3C00), kOne);
    EXPECT_EQ(unit.half_to_single(0x0001), 0x33800000u);  // 2^-24
    EXPECT_EQ(unit.half_to_single(0xFC00), kNegInf);
    // The half's fraction 0x101 moves up by 13 bits to 0x202000, and setting the quiet bit
    // 0x400000 gives 0x7FE02000, so the payload survives the widening.
    EXPECT_EQ(unit.half_to_single(0x7D01), 0x7FE02000u);  // signalling NaN, quietened
    // Comes from the signalling NaN; the three conversions before it are exact and raise nothing.
    EXPECT_EQ(fpscr, kFpscrIoc);
    fpscr = 0;
    EXPECT_EQ(unit.single_to_half(kOne), 0x3C00);
    EXPECT_EQ(unit.single_to_half(0x477FE800), 0x7BFF);  // 65512 rounds to the largest half
    EXPECT_EQ(fpscr, kFpscrIxc);
    fpscr = 0;
    EXPECT_EQ(unit.single_to_half(0x47800000), 0x7C00);  // 65536 overflows
    EXPECT_EQ(fpscr, kFpscrOfc | kFpscrIxc);
    fpscr = 0;
    EXPECT_EQ(unit.single_to_half(kMinNormal), 0x0000);  // far below half's range
    EXPECT_EQ(fpscr, kFpscrUfc | kFpscrIxc);

    // In the alternative half format exponent 31 encodes ordinary numbers, so there are no
    // infinities or NaNs: 0x7C00 is 2^(31-15) = 65536, and the largest magnitude is 65536 * (1 +
    // 1023/1024) = 131008.
    fpscr = kFpscrAhp;
    EXPECT_EQ(unit.half_to_single(0x7C00), 0x47800000u);  // exponent 31 is a number
    EXPECT_EQ(unit.single_to_half(0x47800000), 0x7C00);
    EXPECT_EQ(unit.single_to_half(0x47FFE000), 0x7FFF);  // the largest alternative half
    // The control bit alone remains: the three conversions so far are exact, including 65536,
    // which overflowed in the standard format above.
    EXPECT_EQ(fpscr, kFpscrAhp);
    EXPECT_EQ(unit.single_to_half(0x47FFF000), 0x7FFF);  // rounds beyond the range: saturated, invalid
    // A NaN has no encoding in this format and becomes zero, while an infinity becomes the largest
    // magnitude with its sign kept.
    EXPECT_EQ(unit.single_to_half(kQuietNan), 0x0000);
    EXPECT_EQ(unit.single_to_half(kNegInf), 0xFFFF);
    // Flags are not cleared between the last three conversions, so this shows that invalid was
    // raised among them and that none added overflow or inexact.
    EXPECT_EQ(fpscr, kFpscrAhp | kFpscrIoc);
}

// The host's IEEE arithmetic agrees with the core for finite operands in
// every rounding mode, results and flags, except that it detects tininess
// after rounding (results at the smallest normal magnitude are left out of
// the underflow comparison) and picks other NaNs.
uint32_t host_flags() {
    // Translates the host's sticky exception flags into FPSCR positions so both sides compare as
    // one word. The input-denormal flag has no counterpart in the standard floating-point
    // environment, so it is not set here.
    uint32_t f = 0;
    if (std::fetestexcept(FE_INVALID)) f |= kFpscrIoc;
    if (std::fetestexcept(FE_DIVBYZERO)) f |= kFpscrDzc;
    if (std::fetestexcept(FE_OVERFLOW)) f |= kFpscrOfc;
    if (std::fetestexcept(FE_UNDERFLOW)) f |= kFpscrUfc;
    if (std::fetestexcept(FE_INEXACT)) f |= kFpscrIxc;
    return f;
}

// Copies the bits through memcpy, because reading an integer through a float pointer would break
// the aliasing rules.
float as_float(uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

uint32_t as_bits(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    return bits;
}

TEST(FpArith, AgreesWithHostInEveryRoundingMode) {
    // The fixed seed repeats the same operands on every run. Adding or removing a draw anywhere
    // shifts all the operands after it.
    std::mt19937 random(12345);
    // Operands spread over every exponent, denormals and near-overflow included.
    auto operand = [&random]() {
        uint32_t bits = random();
        // Clearing bit 30 turns an all-ones exponent into 0x7F, so the pattern for infinity,
        // 0x7F800000, becomes 1.0 (0x3F800000).
        if ((bits & 0x7F800000) == 0x7F800000) bits &= 0xBFFFFFFF;                   // no infinities or NaNs
        // For about one operand in eight the exponent field is replaced by 0 to 3 with sign and
        // fraction kept; 0 makes it a denormal or a zero.
        if (random() % 8 == 0) bits = (bits & 0x807FFFFF) | ((random() % 4) << 23);  // near the denormal range
        return bits;
    };
    const struct {
        Rounding mode;
        int host;
    } modes[] = {{Rounding::Nearest, FE_TONEAREST},
                 {Rounding::PlusInfinity, FE_UPWARD},
                 {Rounding::MinusInfinity, FE_DOWNWARD},
                 {Rounding::Zero, FE_TOWARDZERO}};
    const Op ops[] = {Op::Add, Op::Sub, Op::Mul, Op::Div, Op::Sqrt, Op::Fma};
    int compared = 0;
    for (const auto& mode : modes) {
        for (int i = 0; i < 20000; ++i) {
            const Op op = ops[i % 6];
            uint32_t a = operand(), b = operand(), c = operand();
            // Drops the sign so that the root is taken of a non-negative number.
            if (op == Op::Sqrt) a &= 0x7FFFFFFF;
            if (op == Op::Fma && i % 3 == 0) {
                // Addends that nearly cancel the product.
                uint32_t fpscr = 0;
                Unit product(fpscr);
                c = negate(product.mul(a, b)) ^ (random() & 3);
                if ((c & 0x7F800000) == 0x7F800000) continue;
            }
            // The mode is set and old exceptions are cleared before the operands are read. The
            // volatile copies make those reads happen at run time, so the compiler cannot fold the
            // operation under its default rounding mode.
            std::fesetround(mode.host);
            std::feclearexcept(FE_ALL_EXCEPT);
            volatile float x = as_float(a), y = as_float(b), z = as_float(c);
            float host;
            switch (op) {
            case Op::Add: host = x + y; break;
            case Op::Sub: host = x - y; break;
            case Op::Mul: host = x * y; break;
            case Op::Div: host = x / y; break;
            case Op::Sqrt: host = std::sqrt(static_cast<float>(x)); break;
            // Stands for Fma, the one operation left in ops; x * y + z matches the operand order
            // in apply.
            default: host = std::fmaf(x, y, z); break;
            }
            // Read straight after the operation, since the flags are sticky and later
            // floating-point work could add to them.
            uint32_t flags = host_flags();
            // Back to the default mode before Unit and the test framework run.
            std::fesetround(FE_TONEAREST);
            uint32_t fpscr = rmode(mode.mode);
            Unit unit(fpscr);
            const uint32_t ours = apply(op, unit, a, b, c);
            const uint32_t expected = as_bits(host);
            // The operands are finite, so a NaN here comes from an invalid operation such as 0 /
            // 0. The host's NaN bits may differ from the core's, hence the comparison with the
            // default NaN; the flags are still compared below.
            if (std::isnan(host)) {
                EXPECT_EQ(ours, kDefaultNan);
            } else {
                ASSERT_EQ(ours, expected)
                    << "op " << static_cast<int>(op) << std::hex << " a " << a << " b " << b << " c " << c;
            }
            uint32_t mask = ~0u;
            // The sign is masked out so that both the positive and the negative smallest normal
            // are exempted, and just for underflow: the other flags must still agree.
            if ((expected & 0x7FFFFFFF) == kMinNormal) mask &= ~kFpscrUfc;
            ASSERT_EQ((fpscr & ~rmode(mode.mode)) & mask, flags & mask)
                << "op " << static_cast<int>(op) << std::hex << " a " << a << " b " << b << " c " << c;
            ++compared;
        }
    }
    // Guards against a run that passes because it compared too little; four modes of 20000
    // iterations allow at most 80000.
    EXPECT_GT(compared, 70000);
}

}  // namespace
