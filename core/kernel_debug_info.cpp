/*
 * The kernel's debug record (kernel_debug_info.h), with every offset and
 * size taken from the real types, so that it cannot drift from them. It and
 * the strings it points at sit in .kernel_debug_info, which the linker keeps
 * and places after everything the image runs, so that adding it moves no
 * code or data.
 */
#include "kernel_debug_info.h"

#include <stddef.h>

#include "context_frame.h"
#include "sched.h"

#define DEBUG_INFO_SECTION __attribute__((section(".kernel_debug_info"), used))

namespace {

/* In value order; the static_asserts below pin the values. */
DEBUG_INFO_SECTION constexpr char status_names[] =
    "stopped\0sleeping\0mutex-blocked\0receive-blocked\0send-blocked\0reply-blocked\0"
    "flag-blocked (any)\0flag-blocked (all)\0mbox-blocked\0running\0pending";
constexpr unsigned status_count = 11;

DEBUG_INFO_SECTION const char kernel_version[] = TARN_VERSION;

static_assert(STATUS_STOPPED == 0 && STATUS_SLEEPING == 1 && STATUS_MUTEX_BLOCKED == 2 &&
                  STATUS_RECEIVE_BLOCKED == 3 && STATUS_SEND_BLOCKED == 4 &&
                  STATUS_REPLY_BLOCKED == 5 && STATUS_FLAG_BLOCKED_ANY == 6 &&
                  STATUS_FLAG_BLOCKED_ALL == 7 && STATUS_MBOX_BLOCKED == 8 && STATUS_RUNNING == 9 &&
                  STATUS_PENDING == 10,
              "status_names follows the statuses' values");

constexpr unsigned count_names(const char *names, size_t size)
{
    unsigned count = 0;
    for (size_t i = 0; i < size; i++) {
        count += names[i] == '\0';
    }
    return count;
}
static_assert(count_names(status_names, sizeof(status_names)) == status_count,
              "one name per status");
static_assert(sizeof(status_names) <= UINT8_MAX && sizeof(thread_t) <= UINT16_MAX,
              "sizes fit their fields");
static_assert(offsetof(thread_t, stack_size) < UINT8_MAX, "offsets fit their fields");

}

extern "C" DEBUG_INFO_SECTION const kernel_debug_info_t kernel_debug_info = {
    KERNEL_DEBUG_INFO_MAGIC,
    KERNEL_DEBUG_INFO_VERSION,
    sizeof(kernel_debug_info_t),
    kernel_version,
    sched_threads,
    &sched_active_thread,
    KERNEL_PID_FIRST,
    KERNEL_PID_LAST,
    sizeof(thread_t),
    SCHED_PRIO_LEVELS,
    sizeof(kernel_pid_t),
    offsetof(thread_t, sp),
    offsetof(thread_t, status),
    offsetof(thread_t, priority),
    offsetof(thread_t, pid),
    offsetof(thread_t, rq_entry),
    offsetof(thread_t, name),
    offsetof(thread_t, stack_start),
    offsetof(thread_t, stack_size),
    status_count,
    STATUS_ON_RUNQUEUE,
    STATUS_RUNNING,
    sizeof(status_names),
    status_names,
    CONTEXT_FRAME_EXC_RETURN,
    CONTEXT_FRAME_R4,
    CONTEXT_FRAME_SAVED_SIZE,
    CONTEXT_FRAME_FP_SIZE,
    &sched_active_pid,
};

/* Host tools read the record from a 32-bit image at these offsets. */
static_assert(sizeof(void *) != 4 || (offsetof(kernel_debug_info_t, kernel_version) == 8 &&
                                      offsetof(kernel_debug_info_t, pid_first) == 20 &&
                                      offsetof(kernel_debug_info_t, thread_sp) == 28 &&
                                      offsetof(kernel_debug_info_t, status_count) == 36 &&
                                      offsetof(kernel_debug_info_t, status_names) == 40 &&
                                      offsetof(kernel_debug_info_t, frame_exc_return) == 44 &&
                                      offsetof(kernel_debug_info_t, active_pid) == 48 &&
                                      sizeof(kernel_debug_info_t) == 52),
              "the record's layout is version 1's");
static_assert(sizeof(kernel_pid_t) == 2 && sizeof(((thread_t *)nullptr)->status) == 1 &&
                  sizeof(((thread_t *)nullptr)->priority) == 1,
              "readers take pids as halfwords, status and priority as bytes");

extern "C" const char *kernel_status_name(unsigned status)
{
    const char *name = kernel_debug_info.status_names;
    for (unsigned i = 0; i < kernel_debug_info.status_count; i++) {
        if (i == status) {
            return name;
        }
        while (*name++ != '\0') {
        }
    }
    return "?";
}
