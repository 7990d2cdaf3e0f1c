// setjmp/longjmp: jumps out of recursion, values passed through, a zero
// value turned into 1, and volatile locals surviving the jump.
#include "corpus.h"

#include <setjmp.h>

// Three jumps are made and the values they deliver printed: out of a recursion, from a helper, and
// within main. Each buffer must be filled by setjmp before its longjmp, while main is still
// active.
static jmp_buf outer, inner;
static int depth_reached;

static void recurse(int depth, int limit) {
    if (depth > 64) return;
    depth_reached = depth;
    if (depth < limit) recurse(depth + 1, limit);
    // The deepest call gets here first and abandons the others, so limit 3 delivers 30.
    longjmp(outer, depth * 10);
}

static void jump_zero(void) { longjmp(inner, 0); }

int main(void) {
    for (volatile int limit = 1; limit <= 5; limit += 2) {
        volatile int attempts = 0;
        int value = setjmp(outer);
        // This runs on both returns of setjmp, so attempts prints as 2.
        attempts = attempts + 1;
        if (value == 0) recurse(0, OPAQUE(limit));
        printf("limit %d: value %d depth %d attempts %d\n", limit, value, depth_reached, attempts);
    }

    int value = setjmp(inner);
    if (value == 0) jump_zero();
    printf("longjmp(0) gives %d\n", value);

    volatile uint32_t kept = 0x1234;
    jmp_buf local;
    if (setjmp(local) == 0) {
        kept = 0xabcd;
        longjmp(local, 7);
    }
    show32("kept", kept);
    return 0;
}
