// Switch statements: dense ones that become TBB/TBH jump tables, sparse
// ones that become compare trees, and a table of function pointers.
#include "corpus.h"

// Each function takes a selector through a different kind of dispatch, and main feeds it values
// that hit the listed cases as well as the default. dense_wide and the operator table fold their
// results into one running value, so a wrong branch alters the printed total, while the other
// results are printed directly.
static int dense_small(unsigned x) {
    switch (x) {
    case 0: return 11;
    case 1: return 23;
    case 2: return 37;
    case 3: return 41;
    case 4: return 53;
    case 5: return 67;
    case 6: return 71;
    case 7: return 83;
    case 8: return 97;
    default: return -1;
    }
}

// Long case bodies push the targets beyond TBB's reach.
// clang-format off
#define BODY(n) acc = acc * (n) + (x ^ (n)); acc ^= acc >> 3; acc += (n) * 0x9e37; break;
static uint32_t dense_wide(unsigned x)
{
    // For x = 0, BODY(3) gives 0 * 3 + (0 ^ 3) = 3, the shift changes nothing, and adding 3 *
    // 0x9e37 makes 121512. The default discards this starting value.
    uint32_t acc = x;
    switch (x) {
    case 0: BODY(3) case 1: BODY(5) case 2: BODY(7) case 3: BODY(11) case 4: BODY(13)
    case 5: BODY(17) case 6: BODY(19) case 7: BODY(23) case 8: BODY(29) case 9: BODY(31)
    case 10: BODY(37) case 11: BODY(41) case 12: BODY(43) case 13: BODY(47) case 14: BODY(53)
    case 15: BODY(59) case 16: BODY(61) case 17: BODY(67) case 18: BODY(71) case 19: BODY(73)
    case 20: BODY(79) case 21: BODY(83) case 22: BODY(89) case 23: BODY(97) case 24: BODY(101)
    case 25: BODY(103) case 26: BODY(107) case 27: BODY(109) case 28: BODY(113) case 29: BODY(127)
    default: acc = 0xdead;
    }
    return acc;
}
// clang-format on

static int sparse(int x) {
    switch (x) {
    case -1000: return 1;
    case -3: return 2;
    case 17: return 3;
    case 250: return 4;
    case 4096: return 5;
    case 65537: return 6;
    case 0x7fffffff: return 7;
    default: return 0;
    }
}

static int op_add(int a, int b) { return a + b; }
static int op_sub(int a, int b) { return a - b; }
static int op_mul(int a, int b) { return a * b; }
static int op_xor(int a, int b) { return a ^ b; }
// The order matters: main picks an entry by the low two bits of its counter, so reordering changes
// the result.
static int (*const ops[])(int, int) = {op_add, op_sub, op_mul, op_xor};

enum state { IDLE, NUMBER, WORD, SPACE };

static void tokenize(const char* text) {
    enum state st = IDLE;
    int numbers = 0, words = 0;
    for (const char* p = text;; p++) {
        char c = *p;
        enum state next = (c >= '0' && c <= '9') ? NUMBER : (c >= 'a' && c <= 'z') ? WORD : SPACE;
        // A token counts when the character class changes, so "567" is one number. No character
        // maps to IDLE, which makes the first one always a change.
        if (next != st) {
            switch (next) {
            case NUMBER: numbers++; break;
            case WORD: words++; break;
            case SPACE:
            case IDLE: break;
            }
            st = next;
        }
        // Tested after classification, so the terminating NUL passes through as SPACE and adds no
        // token. The text in main gives 4 numbers and 4 words.
        if (!c) break;
    }
    printf("tokens: %d numbers %d words\n", numbers, words);
}

int main(void) {
    for (unsigned i = 0; i < 11; i++) printf("dense_small(%u) = %d\n", i, dense_small(OPAQUE(i)));
    uint32_t sum = 0;
    for (unsigned i = 0; i < 32; i++) sum = sum * 7 + dense_wide(OPAQUE(i));
    show32("dense_wide", sum);
    // 0, 18 and -2 match no case and return 0; the last two sit right beside the cases 17 and -3.
    static const int probes[] = {-1000, -3, 0, 17, 18, 250, 4096, 65537, 0x7fffffff, -2};
    for (unsigned i = 0; i < sizeof probes / sizeof probes[0]; i++)
        printf("sparse(%d) = %d\n", probes[i], sparse(OPAQUE(probes[i])));
    int acc = 1;
    // Starting from 1: +3 is 4, -4 is 0, *5 is 0, ^6 is 6, and so on up to 8157, far from
    // overflow.
    for (int i = 0; i < 16; i++) acc = ops[OPAQUE(i) & 3](acc, i + 3);
    printf("ops: %d\n", acc);
    tokenize("abc 12 de 3 4 fgh 567 i");
    return 0;
}
