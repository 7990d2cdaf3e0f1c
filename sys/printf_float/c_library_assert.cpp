/*
 * The C library's own assertions end in the kernel's panic. The float
 * formatter asserts that its working numbers could be allocated from the
 * heap; the library's version of the hook would print through stderr and
 * call abort, whose signal and process calls this system has none of.
 */
#include "panic.h"

extern "C" [[noreturn]] void __assert_func(const char *, int, const char *, const char *expression)
{
    core_panic(PANIC_ASSERT_FAIL, expression);
}
