/*
 * The kernel's assertion: always active, a failure ends in the panic report
 * with "FAILED ASSERTION.". Replaces the C library's header of this name.
 */
#ifndef TARN_ASSERT_H
#define TARN_ASSERT_H

#include "panic.h"

/* C11 takes static_assert from this header; keep it available. */
#if !defined(__cplusplus) && !defined(static_assert)
#define static_assert _Static_assert
#endif

#endif /* TARN_ASSERT_H */

/* Like the C library's, every inclusion (re)defines assert. */
#undef assert
#define assert(cond) ((cond) ? (void)0 : core_panic(PANIC_ASSERT_FAIL, assert_crash_message))
