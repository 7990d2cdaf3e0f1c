// 32-bit integer arithmetic: wrap-around, signed and unsigned comparisons,
// shifts, and a few loops whose results depend on every step.
#include "corpus.h"

// Single operations, loops and a recursion run on operands passed through OPAQUE, and each result
// is printed as eight hex digits under a label. main shows the single operations first, then the
// helper functions, then a running hash. The helpers hand back their results by return value; only
// count_primes keeps data between calls, in its static sieve.
static uint32_t gcd(uint32_t a, uint32_t b) {
    while (b) {
        uint32_t t = a % b;
        a = b;
        b = t;
    }
    return a;
}

static int collatz_steps(uint32_t n) {
    int steps = 0;
    while (n != 1) {
        // From 27 the path peaks at 9232 and takes 111 steps, well inside 32 bits. A start of 0
        // would stay 0 and never end the loop.
        n = (n & 1) ? 3 * n + 1 : n / 2;
        steps++;
    }
    return steps;
}

static uint32_t fib(int n) { return n < 2 ? (uint32_t)n : fib(n - 1) + fib(n - 2); }

static int count_primes(int limit) {
    static uint8_t composite[600];
    int count = 0;
    for (int i = 2; i < limit; i++) {
        if (composite[i]) continue;
        count++;
        // Smaller multiples of i have a smaller prime factor and are already marked, so i * i is
        // early enough. limit must not exceed 600, the array's size.
        for (int j = i * i; j < limit; j += i) composite[j] = 1;
    }
    return count;
}

int main(void) {
    uint32_t big = OPAQUE(0xfffffff0u), one = OPAQUE(1u);
    int32_t neg = OPAQUE(-7), pos = OPAQUE(5);

    show32("wrap add", big + 0x20);
    show32("wrap sub", one - 2);
    show32("mul", big * 0x12345);
    show32("signed mul", (uint32_t)(neg * pos * 123457));
    show32("neg", (uint32_t)-neg);
    show32("lsl", one << OPAQUE(31));
    show32("lsr", big >> OPAQUE(4));
    show32("asr", (uint32_t)(neg >> OPAQUE(1)));
    show32("signed lt", neg < pos);
    show32("unsigned lt", (uint32_t)neg < (uint32_t)pos);
    show32("signed ge", neg >= OPAQUE(-7));
    // 5 - 10 is -5, converted to 0xfffffffb before the division, so this prints 55555553 and not a
    // signed quotient.
    show32("mixed", (uint32_t)(pos - 10) / 3u);
    show32("char ext", (uint32_t)(int8_t)OPAQUE(0x80u));
    show32("short ext", (uint32_t)(int16_t)OPAQUE(0x8001u));
    show32("uchar", (uint8_t)OPAQUE(0x1ffu));
    show32("gcd", gcd(OPAQUE(1071u * 977u), OPAQUE(462u * 977u)));
    show32("collatz 27", (uint32_t)collatz_steps(OPAQUE(27u)));
    show32("fib 15", fib(OPAQUE(15)));
    show32("primes", (uint32_t)count_primes(OPAQUE(600)));

    uint32_t hash = 2166136261u;
    for (uint32_t i = 0; i < 200; i++) hash = (hash ^ (i * 2654435761u)) * 16777619u;
    show32("fnv", hash);
    return 0;
}
