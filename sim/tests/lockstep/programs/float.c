// Single-precision arithmetic and the C library's float functions: sums,
// products and quotients whose every rounding counts, conversions to and
// from integers at their limits, infinities and NaNs through comparisons,
// and a filter loop. Results print as bit patterns.
#include "corpus.h"

#include <math.h>
#include <string.h>

// Floats are computed by loops, conversions, special-value operations and math library calls, then
// turned into their bit patterns for printing, so a difference in the last bit is visible. main
// runs the numeric loops first, then conversions, specials and library in turn. from_bits goes the
// other way and builds inputs that are awkward to write as decimal constants. No state is shared
// between the groups.
static uint32_t bits(float f) {
    uint32_t u;
    memcpy(&u, &f, sizeof u);
    return u;
}

static float from_bits(uint32_t u) {
    float f;
    memcpy(&f, &u, sizeof f);
    return f;
}

static float harmonic(int n) {
    float sum = 0.0f;
    // The terms are added from largest to smallest, so late terms lose low bits against the grown
    // sum. Changing the order would change the printed bits.
    for (int i = 1; i <= n; i++) sum += 1.0f / (float)i;
    return sum;
}

static float newton_sqrt(float x) {
    float r = x > 1.0f ? x / 2.0f : 1.0f;
    // The count is fixed, with no test for convergence. For 2 the guesses go 1, 1.5, 1.41667 and
    // settle early; for 1e20 the guess starts at 5e19 and only about halves each time, so it is
    // still near 4.8e13 after 20 steps. x must be positive, or r can reach zero.
    for (int i = 0; i < 20; i++) r = 0.5f * (r + x / r);
    return r;
}

// A second-order low-pass filter run over a step: state carried in floats.
static float biquad_step_response(int samples) {
    // a1 and a2 are subtracted in the sum below. The gain for a constant input is 0.27 / (1 -
    // 1.143 + 0.413) = 1, so the response settles near 1.
    const float b0 = 0.0675f, b1 = 0.135f, b2 = 0.0675f, a1 = -1.143f, a2 = 0.413f;
    float x1 = 0, x2 = 0, y1 = 0, y2 = 0, y = 0;
    for (int i = 0; i < samples; i++) {
        const float x = 1.0f;
        y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        // The older sample must be saved before x1 is overwritten, and likewise y2 before y1.
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
    }
    return y;
}

static void conversions(void) {
    static const uint32_t inputs[] = {0x3FC00000, 0xBFC00000, 0x4F000000, 0xCF000001, 0x7F800000,
                                      0x7FC00000, 0x00000001, 0x4EFFFFFF, 0x3F7FFFFF};
    for (unsigned i = 0; i < sizeof inputs / sizeof inputs[0]; i++) {
        const float f = OPAQUE(from_bits(inputs[i]));
        printf("cvt %08x: s32 %08x u32 %08x\n", (unsigned)inputs[i], (unsigned)(int32_t)f,
               (unsigned)(f >= 0.0f && f < 4294967296.0f ? (uint32_t)f : 0u));
    }
    // Above 2^24 floats are 2 apart, so 16777217 rounds to 16777216 and -16777219 to -16777220,
    // ties going to the even significand.
    static const int32_t ints[] = {0, 1, -1, 16777217, -16777219, 2147483647, (int32_t)0x80000000};
    for (unsigned i = 0; i < sizeof ints / sizeof ints[0]; i++)
        printf("int %08x: %08x %08x\n", (unsigned)ints[i], (unsigned)bits((float)OPAQUE(ints[i])),
               (unsigned)bits((float)(uint32_t)OPAQUE(ints[i])));
}

static void specials(void) {
    const float zero = OPAQUE(0.0f), one = OPAQUE(1.0f);
    const float inf = one / zero, nan = zero / zero;
    show32("1/0", bits(inf));
    show32("-1/0", bits(-one / zero));
    // The sign of a generated NaN differs between processors, so it is masked off before printing.
    show32("inf-inf", bits(inf - inf) & 0x7FFFFFFF);
    show32("nan<1", nan < one);
    show32("nan==nan", nan == nan);
    show32("nan!=nan", nan != nan);
    show32("inf>max", inf > 3.4e38f);
    show32("-0==0", -zero == zero);
    show32("tiny*tiny", bits(OPAQUE(1e-30f) * OPAQUE(1e-30f)));
    show32("denormal", bits(OPAQUE(1e-38f) / OPAQUE(100.0f)));
    show32("big*big", bits(OPAQUE(1e30f) * OPAQUE(1e30f)));
    // The exact product is 1 - 2^-44, which rounds to 1 as a float. A separately rounded product
    // therefore gives 0 below, while fmaf rounds once and keeps -2^-44, printed as a9800000.
    const float a = OPAQUE(1.0f + 1.0f / 4194304.0f), b = OPAQUE(1.0f - 1.0f / 4194304.0f);
    show32("a*b-1", bits(a * b - 1.0f));
    show32("fmaf(a,b,-1)", bits(fmaf(a, b, -1.0f)));
}

static void library(void) {
    const float x = OPAQUE(0.7f), y = OPAQUE(-2.5f);
    show32("sqrtf", bits(sqrtf(x)));
    show32("sinf", bits(sinf(x)));
    show32("cosf", bits(cosf(y)));
    show32("tanf", bits(tanf(x)));
    show32("expf", bits(expf(y)));
    show32("logf", bits(logf(x)));
    show32("log10f", bits(log10f(OPAQUE(1234.5f))));
    show32("atan2f", bits(atan2f(x, y)));
    show32("powf", bits(powf(x, y)));
    show32("fmodf", bits(fmodf(OPAQUE(10.3f), x)));
    show32("floorf", bits(floorf(y)));
    show32("ceilf", bits(ceilf(y)));
    // Halves round away from zero here, so -2.5 gives -3, while truncf gives -2.
    show32("roundf", bits(roundf(y)));
    show32("truncf", bits(truncf(y)));
    show32("fabsf", bits(fabsf(y)));
    show32("hypotf", bits(hypotf(x, y)));
    show32("ldexpf", bits(ldexpf(x, 20)));
    int exponent;
    // -2.5 is split into -0.625 and exponent 2; the call must come before exponent is printed.
    show32("frexpf", bits(frexpf(y, &exponent)));
    show32("frexpf exp", (uint32_t)exponent);
    show32("sqrtf(-1)", bits(sqrtf(OPAQUE(-1.0f))) & 0x7FFFFFFF);
}

int main(void) {
    show32("harmonic", bits(harmonic(1000)));
    show32("newton", bits(newton_sqrt(OPAQUE(2.0f))));
    show32("newton big", bits(newton_sqrt(OPAQUE(1e20f))));
    show32("biquad", bits(biquad_step_response(50)));
    float product = 1.0f;
    for (int i = 1; i <= 40; i++) product *= (float)i / 3.0f;
    show32("product", bits(product));
    conversions();
    specials();
    library();
    return 0;
}
