/*
 * The single exit for unrecoverable conditions: core_panic() prints a short
 * report once, masks interrupts and halts through panic_arch().
 */
#ifndef PANIC_H
#define PANIC_H

#include <stdint.h>

#include "kernel_defines.h"
#include "arch/panic_arch.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Cause of a panic, one byte wide. */
typedef uint8_t core_panic_t;

enum core_panic {
    PANIC_GENERAL_ERROR = 0,
    PANIC_SOFT_REBOOT = 1,
    PANIC_HARD_REBOOT = 2,
    PANIC_ASSERT_FAIL = 3,
    PANIC_NMI_HANDLER = 4,
    PANIC_HARD_FAULT = 5,
    PANIC_MEM_MANAGE = 6,
    PANIC_BUS_FAULT = 7,
    PANIC_USAGE_FAULT = 8,
    PANIC_DEBUG_MON = 9,
    PANIC_DUMMY_HANDLER = 10,
    PANIC_UNDEFINED = 11,
};

/* "FAILED ASSERTION." */
extern const char assert_crash_message[];

/*
 * Prints the report (the caller's address first for PANIC_ASSERT_FAIL) unless
 * an earlier panic already did, then masks interrupts and calls panic_arch().
 * Callable from any context with interrupts in any state.
 */
NORETURN void core_panic(core_panic_t crash_code, const char *message);

#ifdef __cplusplus
}
#endif

#endif /* PANIC_H */
