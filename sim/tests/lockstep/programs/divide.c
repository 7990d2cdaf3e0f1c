// Division and remainder through SDIV/UDIV, including the cases the
// instructions define outside C: divide by zero (0 when not trapped) and
// INT_MIN / -1 (INT_MIN).
#include "corpus.h"

// Quotients and remainders are taken for a table of operand pairs, signed and unsigned, and folded
// into one sum, with some of them printed as well. The two helpers then take the cases that C's
// own operators leave undefined. On Arm they issue the instruction through inline assembly, so the
// compiler cannot reason from the C rules; elsewhere they compute the same results in C.
static int32_t sdiv_insn(int32_t n, int32_t d) {
#ifdef __arm__
    int32_t q;
    __asm__("sdiv %0, %1, %2" : "=r"(q) : "r"(n), "r"(d));
    return q;
#else
    // Both special cases must be tested before n / d is evaluated, since either would be undefined
    // there.
    return d == 0 ? 0 : (n == INT32_MIN && d == -1) ? INT32_MIN : n / d;
#endif
}

static uint32_t udiv_insn(uint32_t n, uint32_t d) {
#ifdef __arm__
    uint32_t q;
    __asm__("udiv %0, %1, %2" : "=r"(q) : "r"(n), "r"(d));
    return q;
#else
    return d == 0 ? 0 : n / d;
#endif
}

int main(void) {
    static const int32_t nums[] = {0, 1, -1, 7, -7, 100, -100, 0x7fffffff, INT32_MIN, 123456789};
    static const int32_t dens[] = {1, -1, 2, -2, 3, 7, -7, 10, 65536, 0x7fffffff};
    uint32_t sum = 0;
    for (unsigned i = 0; i < sizeof nums / sizeof nums[0]; i++) {
        for (unsigned j = 0; j < sizeof dens / sizeof dens[0]; j++) {
            int32_t n = OPAQUE(nums[i]), d = OPAQUE(dens[j]);
            // This quotient does not fit in int32_t, so the pair is left out here and goes through
            // sdiv_insn after the loops.
            if (n == INT32_MIN && d == -1) continue;
            if (j % 3 == 0) printf("%d / %d = %d rem %d\n", (int)n, (int)d, (int)(n / d), (int)(n % d));
            // Multiplying by 31 before each addition makes the sum depend on the order of the
            // results, not just on their total.
            sum = sum * 31 + (uint32_t)(n / d);
            sum = sum * 31 + (uint32_t)(n % d);
            // The casts bind first, so -7 / 2 is taken as 0xfffffff9 / 2 and adds 0x7ffffffc.
            sum = sum * 31 + (uint32_t)n / (uint32_t)d;
            sum = sum * 31 + (uint32_t)n % (uint32_t)d;
        }
    }
    show32("sum", sum);
    show32("sdiv by 0", (uint32_t)sdiv_insn(OPAQUE(42), OPAQUE(0)));
    show32("udiv by 0", udiv_insn(OPAQUE(42u), OPAQUE(0u)));
    show32("min / -1", (uint32_t)sdiv_insn(OPAQUE(INT32_MIN), OPAQUE(-1)));
    show32("by constant 10", OPAQUE(0xfffffffeu) / 10);
    show32("signed by constant", (uint32_t)(OPAQUE(-1000001) / 7));
    return 0;
}
