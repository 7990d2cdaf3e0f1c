// Compute-bound benchmark for the simulator: integer arithmetic, memory
// copying and printf formatting in rounds, folded into one checksum. Ends
// with status 0 when the checksum is the known one, 1 otherwise.
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#define ROUNDS            1000
#define WORDS             1024
// Changing ROUNDS, WORDS, a seed or the order of the mix() calls changes the checksum, so this
// value must then be regenerated.
#define EXPECTED_CHECKSUM 0x58e931c1u // from a host build of this file

static uint32_t words[WORDS];
static uint8_t copy_a[4096], copy_b[4096];

// The shift feeds high bits back into low ones, which the multiplication alone cannot do: mix(0,
// 1) gives 0x01000193 ^ 0x200 = 0x01000393.
static uint32_t mix(uint32_t h, uint32_t v)
{
    h ^= v;
    h *= 0x01000193u;
    return h ^ (h >> 15);
}

static uint32_t arithmetic(uint32_t seed)
{
    // Xorshift can never leave zero, and round 0 passes seed 0, so the low bit is forced on.
    uint32_t x = seed | 1, h = 0;
    for (int i = 0; i < WORDS; i++) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        words[i] = x;
    }
    for (int i = 0; i < WORDS; i++) {
        // 7 shares no factor with 1024, so b draws on each word once; its | 1 keeps the divisor
        // non-zero.
        uint32_t a = words[i], b = words[(i * 7 + 3) % WORDS] | 1;
        int32_t s = (int32_t)a >> (i & 15);
        uint64_t wide = (uint64_t)a * b;
        h = mix(h, a / b + a % b);
        // The divisor stays within 1 to 65535, which rules out both division by zero and INT32_MIN
        // / -1.
        h = mix(h, (uint32_t)(s / (int32_t)((b & 0xffff) | 1)));
        h = mix(h, (uint32_t)(wide >> 32) + (uint32_t)wide);
    }
    return h;
}

static uint32_t copying(uint32_t seed)
{
    uint32_t h = 0;
    for (unsigned i = 0; i < sizeof copy_a; i++)
        copy_a[i] = (uint8_t)(seed + i * 31);
    for (unsigned pass = 0; pass < 8; pass++) {
        unsigned src = (seed + pass * 5) & 7, dst = (seed + pass * 3) & 7;
        // Both offsets are at most 7, so 4088 bytes end inside the 4096-byte arrays.
        memcpy(copy_b + dst, copy_a + src, sizeof copy_a - 8);
        // Source and destination overlap by all but one byte, hence memmove.
        memmove(copy_b + 1, copy_b, 2048);
        memset(copy_a + pass * 100, (int)pass, 300);
        h = mix(h, (uint32_t)memcmp(copy_a, copy_b, sizeof copy_a) + copy_b[pass * 509]);
    }
    return h;
}

static uint32_t formatting(uint32_t seed)
{
    static char line[96]; /* static: the nRF52 build refuses a frame this large */
    uint32_t h = 0;
    for (int i = 0; i < 40; i++) {
        uint32_t v = words[(seed + (uint32_t)i * 13) % WORDS];
        // The longest line is 49 characters, so n never exceeds the buffer.
        int n = snprintf(line, sizeof line, "%d %u %08x %-6d|%+5d %o", (int)v, (unsigned)(v >> 7),
                         (unsigned)v, i - 20, (int)(v % 1000) - 500, (unsigned)(v & 0xffff));
        for (int k = 0; k < n; k++)
            h = mix(h, (uint8_t)line[k]);
    }
    return h;
}

int main(void)
{
    uint32_t checksum = 0;
    for (uint32_t round = 0; round < ROUNDS; round++) {
        // Must precede formatting(), which prints the words filled here.
        checksum = mix(checksum, arithmetic(round * 0x9e3779b9u));
        checksum = mix(checksum, copying(round));
        checksum = mix(checksum, formatting(round));
    }
    int ok = checksum == EXPECTED_CHECKSUM;
    printf("workload: %d rounds, checksum %08x %s\n", ROUNDS, (unsigned)checksum,
           ok ? "ok" : "WRONG");
    return ok ? 0 : 1;
}
