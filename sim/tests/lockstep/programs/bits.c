// Bit manipulation: counts, byte reversal, rotations, bit fields in structs
// and the masks compilers turn into BFI/UBFX/SBFX.
#include "corpus.h"

// Bit operations run over a table of edge values, then over a struct whose four fields fill 32
// bits, then over one constant word. main prints each step's results, so a wrong shift, mask or
// sign extension shows up in the line it affects. The struct keeps its contents between rounds,
// and top builds on its own earlier value.
struct packed_fields {
    unsigned low : 3;
    signed mid : 7;
    unsigned high : 13;
    unsigned top : 9;
};

// Masking both counts keeps them below 32: for n = 0 the right shift would otherwise be by 32,
// which C leaves undefined. Here it becomes x | x, which is x.
static uint32_t rotl(uint32_t x, unsigned n) { return (x << (n & 31)) | (x >> ((32 - n) & 31)); }

static uint32_t reverse_bits(uint32_t x) {
    uint32_t r = 0;
    for (int i = 0; i < 32; i++, x >>= 1) r = (r << 1) | (x & 1);
    return r;
}

int main(void) {
    static const uint32_t values[] = {0, 1, 0x80000000u, 0xffffffffu, 0x12345678u, 0x00f000f0u, 0xdeadbeefu};
    for (unsigned i = 0; i < sizeof values / sizeof values[0]; i++) {
        uint32_t v = OPAQUE(values[i]);
        printf("%08x: clz %d ctz %d pop %d bswap %08x bswap16 %04x rev %08x rotl %08x parity %d\n", (unsigned)v,
               v ? __builtin_clz(v) : 32, v ? __builtin_ctz(v) : 32, __builtin_popcount(v),
               (unsigned)__builtin_bswap32(v), (unsigned)__builtin_bswap16((uint16_t)v), (unsigned)reverse_bits(v),
               (unsigned)rotl(v, OPAQUE(i * 5)), __builtin_parity(v));
    }

    struct packed_fields f = {0};
    for (uint32_t i = 0; i < 20; i++) {
        f.low = OPAQUE(i);
        // mid holds -64 to 63. Round 0 stores -64 exactly; round 15 computes 71, which keeps its
        // low seven bits and reads back as -57.
        f.mid = (int)OPAQUE(i * 9) - 64;
        f.high = OPAQUE(i * 1000);
        f.top = f.top + OPAQUE(i * 37);
        printf("fields %u %d %u %u\n", (unsigned)f.low, (int)f.mid, (unsigned)f.high, (unsigned)f.top);
    }

    uint32_t word = OPAQUE(0xcafef00du);
    show32("extract", (word >> 7) & 0x3ff);
    // The left shift brings bit 28 to the sign position, and the right shift then leaves bits 17
    // to 28 sign-extended. Here bit 28 is clear, so the result is 0000057f.
    show32("signed extract", (uint32_t)((int32_t)(word << 3) >> 20));
    show32("insert", (word & ~0x000ff000u) | ((OPAQUE(0x5au) << 12) & 0x000ff000u));
    show32("clear", word & ~(0x1fu << 9));
    show32("isolate low", word & -word);
    show32("mask range", ((1u << OPAQUE(17)) - 1) ^ ((1u << OPAQUE(3)) - 1));
    return 0;
}
