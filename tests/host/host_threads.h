/*
 * Kernel threads that really block: each kernel thread gets a host context
 * with its own host stack, and every switch the stand-in carries out also
 * moves the host onto the context of the thread sched_run() chose. A
 * blocking call therefore returns only once its thread is woken, with the
 * result its waker left, exactly as on the target.
 *
 * The test itself runs on the host's own stack (the driver). It hands an
 * action to the running thread; the action runs there, switches as the
 * kernel decides, and the driver gets control back as soon as the thread
 * that runs then has nothing left to do.
 *
 * A thread ends as on the target, by calling sched_task_exit() from its
 * action: the host then leaves that context for good and enters the thread
 * the kernel chose. A thread the kernel switches to gets a fresh context
 * the first time it runs, so threads created while threading runs need no
 * adopt(), and one given the identifier of a thread that ended starts anew.
 */
#ifndef HOST_THREADS_H
#define HOST_THREADS_H

#include <ucontext.h>

#include <cstddef>
#include <memory>
#include <vector>

#include "kernel_types.h"
#include "sched.h"

class HostThreads {
  public:
    /* Takes over arch_stub::after_switch until destroyed. */
    HostThreads();
    ~HostThreads();
    HostThreads(const HostThreads &) = delete;
    HostThreads &operator=(const HostThreads &) = delete;

    /* Gives the existing kernel thread `pid` a fresh host context. */
    void adopt(kernel_pid_t pid);

    /* Starts threading and enters the chosen thread. */
    void start();

    /* Runs action(arg) on the thread that runs now; returns when the
     * thread that runs afterwards has nothing to do. A plain function, so
     * that a thread left blocked for good holds nothing on the heap. */
    void run(void (*action)(void *), void *arg);

  private:
    struct Context {
        ucontext_t uc{};
        std::vector<char> stack;
        const void *bottom = nullptr; /* for the address sanitizer */
        std::size_t size = 0;
        const thread_t *owner = nullptr; /* the control block it runs */
    };

    static void entry(int pid);
    Context &context_of(kernel_pid_t pid);
    [[noreturn]] void leave_ended(kernel_pid_t pid);
    void follow_switch();
    void swap(Context &from, Context &to, bool from_ends = false);
    void finish_swap(void *fake_stack);

    Context driver_;
    std::vector<std::unique_ptr<Context>> threads_;
    kernel_pid_t current_ = KERNEL_PID_UNDEF;
    kernel_pid_t action_for_ = KERNEL_PID_UNDEF;
    void (*action_)(void *) = nullptr;
    void *action_arg_ = nullptr;
};

#endif /* HOST_THREADS_H */
