/*
 * Where the sweep finds what it checks in the kernel's records, as this
 * build lays them out (tests/sweep/kernel_check.cpp reads the words in
 * this order).
 */
#include <cstddef>
#include <cstdint>

#include "sched.h"
#include "thread.h"

extern "C" __attribute__((used)) const uint32_t sweep_kernel_layout[] = {
    offsetof(thread_t, status),
    offsetof(thread_t, priority),
    offsetof(thread_t, pid),
    offsetof(thread_t, rq_entry),
    KERNEL_PID_LAST,
    SCHED_PRIO_LEVELS,
    STATUS_ON_RUNQUEUE,
    STATUS_RUNNING,
};

static_assert(sizeof(kernel_pid_t) == 2, "the sweep reads pids as halfwords");
