/*
 * printf's float conversions with the printf_float module: each row prints
 * one value through one conversion between brackets; the expected text is
 * the C library's correctly rounded result. Rounding ties, signed zero,
 * infinities and NaN, exponent form switching in %g, width and precision.
 * Last, how much of main's stack a float conversion took.
 */
#include <math.h>
#include <stdio.h>

#include "sched.h"
#include "stack_guard.h"
#include "thread.h"

/* Bytes of the running thread's stack never written: the creation pattern
 * (each word its own address) is still there, above the guard. */
static unsigned stack_untouched(void)
{
    const uintptr_t *word =
        (const uintptr_t *)stack_guard_usable_start(sched_active_thread->stack_start);
    unsigned n = 0;
    while (word[n] == (uintptr_t)&word[n]) {
        n++;
    }
    return n * sizeof(*word);
}

struct row {
    const char *format;
    double value;
};

static const struct row rows[] = {
    {"%f", 3.14159265358979},
    {"%.2f", -2.675}, /* binary value just below the tie */
    {"%.0f", 0.5},    /* ties to even */
    {"%.0f", 1.5},
    {"%.0f", 2.5},
    {"%f", -0.0},
    {"%10.3f", 1234.5678},
    {"%-10.1f", 9.96},
    {"%+.1f", 9.96},
    {"%e", 12345.678},
    {"%.3E", 0.000123456},
    {"%e", 0.0},
    {"%g", 100000.0},
    {"%g", 1000000.0},
    {"%g", 0.0001},
    {"%g", 0.00001},
    {"%.3g", 2.0 / 3.0},
    {"%#g", 1.0},
    {"%G", 1e-10},
    {"%f", 1e20},
    {"%f", HUGE_VAL},
    {"%e", -HUGE_VAL},
    {"%g", NAN},
    {"%F", HUGE_VAL},
};

int main(void)
{
    for (unsigned i = 0; i < sizeof(rows) / sizeof(rows[0]); i++) {
        printf("%-8s [", rows[i].format);
        printf(rows[i].format, rows[i].value);
        puts("]");
    }
    /* A float argument reaches printf as a double. */
    float f = 0.1f;
    printf("float 0.1f: %.10f\n", f);

    printf("main stack never used: %s\n",
           stack_untouched() >= 256 ? "at least 256 bytes" : "less than 256 bytes");
    return 0;
}
