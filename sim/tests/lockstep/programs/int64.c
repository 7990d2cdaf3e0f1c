// 64-bit arithmetic: carries across the halves, variable shifts, library
// division, and conversions between widths.
#include "corpus.h"

// One pass through 64-bit operations prints each result as two 32-bit halves, then a generator
// loop feeds its own output back a hundred times. Operands go through OPAQUE so that the work is
// done at run time.
int main(void) {
    uint64_t a = OPAQUE(0x00000001ffffffffull), b = OPAQUE(0xfedcba9876543210ull);
    int64_t s = OPAQUE(-1234567890123ll), t = OPAQUE(98765ll);

    // The low halves overflow and carry into the high half: the sum is fedcba9a7654320f.
    show64("add", a + b);
    show64("sub", a - b);
    show64("mul", a * b);
    show64("signed mul", (uint64_t)(s * t));
    // Casting one operand widens the multiplication; the product is fffffffd00000002, where a
    // 32-bit one would keep only 00000002.
    show64("mul 32x32", (uint64_t)OPAQUE(0xffffffffu) * OPAQUE(0xfffffffeu));
    show64("smul 32x32", (uint64_t)((int64_t)OPAQUE(-2000000000) * OPAQUE(1999999999)));
    // The counts are 0, 13, 26, 39 and 52, on both sides of 32, where bits cross whole halves.
    for (int sh = 0; sh < 64; sh += 13) {
        printf("shift %d: ", sh);
        show64("lsl", b << OPAQUE(sh));
        printf("shift %d: ", sh);
        show64("lsr", b >> OPAQUE(sh));
        printf("shift %d: ", sh);
        show64("asr", (uint64_t)((int64_t)b >> OPAQUE(sh)));
    }
    show64("udiv", b / OPAQUE(0x12345ull));
    show64("umod", b % OPAQUE(0x12345ull));
    show64("udiv big", b / OPAQUE(0x100000001ull));
    show64("sdiv", (uint64_t)(s / t));
    show64("smod", (uint64_t)(s % t));
    show64("sdiv neg", (uint64_t)(s / OPAQUE(-3ll)));
    show64("lt", (uint64_t)(s < t));
    show64("ult", (uint64_t)((uint64_t)s < (uint64_t)t));
    show64("trunc", (uint32_t)b);
    show64("sext", (uint64_t)(int64_t)(int32_t)OPAQUE(0x80000000u));

    // The seed must not be zero, since the shifts and XORs would then yield zero forever.
    uint64_t x = 88172645463325252ull;  // xorshift64
    for (int i = 0; i < 100; i++) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
    }
    show64("xorshift", x);
    return 0;
}
