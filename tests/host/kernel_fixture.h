/*
 * Test fixture that gives every test an empty kernel and a fresh stand-in,
 * and makes threads in stack areas it owns.
 */
#ifndef KERNEL_FIXTURE_H
#define KERNEL_FIXTURE_H

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <vector>

#include "arch_stub.h"
#include "kernel_defines.h"
#include "sched.h"
#include "thread.h"

/* Ends every thread through the kernel's own bookkeeping, so the run-queue
 * bit cache is empty again, then clears the tables. */
inline void reset_kernel()
{
    for (auto &queue : sched_runqueues) {
        while (queue.next != nullptr) {
            sched_set_status(container_of(queue.next->next, thread_t, rq_entry), STATUS_STOPPED);
        }
    }
    for (auto &entry : sched_threads) {
        entry = nullptr;
    }
    sched_num_threads = 0;
    sched_active_thread = nullptr;
    sched_active_pid = KERNEL_PID_UNDEF;
    sched_context_switch_request = 0;
}

inline thread_t *thread_of(kernel_pid_t pid)
{
    return const_cast<thread_t *>(sched_threads[pid]);
}

inline kernel_pid_t active_pid()
{
    return sched_active_pid;
}

inline thread_t *active_thread()
{
    return const_cast<thread_t *>(sched_active_thread);
}

inline void *idle_entry(void *)
{
    return nullptr;
}

/* A stack area filled with a known byte, `offset` bytes past a 16-byte
 * boundary. */
struct StackArea {
    static constexpr unsigned char untouched = 0x5A;

    StackArea(std::size_t size, std::size_t offset) : storage(size + 32, untouched), size(size)
    {
        const auto base = reinterpret_cast<uintptr_t>(storage.data());
        start = storage.data() + (16 - base % 16) % 16 + offset;
    }

    bool all_untouched() const
    {
        for (std::size_t i = 0; i < size; ++i) {
            if (static_cast<unsigned char>(start[i]) != untouched) {
                return false;
            }
        }
        return true;
    }

    std::vector<char> storage;
    std::size_t size;
    char *start;
};

class KernelTest : public ::testing::Test {
  protected:
    static constexpr int stack_area_size = 256;

    void SetUp() override
    {
        reset_kernel();
        arch_stub::reset();
    }

    void TearDown() override
    {
        reset_kernel();
        arch_stub::reset();
    }

    /* Lives until the end of the test, after the kernel has let go of it. */
    StackArea &area(std::size_t size = stack_area_size, std::size_t offset = 0)
    {
        return areas_.emplace_back(size, offset);
    }

    /* A thread in a fresh stack area. */
    kernel_pid_t create(unsigned priority, int flags = THREAD_CREATE_WOUT_YIELD,
                        const char *name = "test")
    {
        return thread_create(area().start, stack_area_size, static_cast<char>(priority), flags,
                             idle_entry, nullptr, name);
    }

    /* Starts threading as kernel_init would: the most urgent thread runs. */
    void start()
    {
        arch_stub::primask = 0;
        sched_run();
    }

  private:
    /* A deque never moves its elements while it grows. */
    std::deque<StackArea> areas_;
};

#endif /* KERNEL_FIXTURE_H */
