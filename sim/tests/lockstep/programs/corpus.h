// Helpers for the C corpus programs. They also build on the host, where the
// expected output in expected/ was produced, so they use only portable C.
#pragma once

#include <stdint.h>
#include <stdio.h>

// A value the compiler cannot see through, so -O2 does not fold the test away.
#define OPAQUE(x)                             \
    ({                                        \
        __auto_type opaque_ = (x);            \
        __asm__ volatile("" : "+r"(opaque_)); \
        opaque_;                              \
    })

static inline void show32(const char* what, uint32_t value) { printf("%s: %08x\n", what, (unsigned)value); }

static inline void show64(const char* what, uint64_t value) {
    printf("%s: %08x%08x\n", what, (unsigned)(value >> 32), (unsigned)value);
}
