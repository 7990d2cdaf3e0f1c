/*
 * The host contexts behind HostThreads: ucontext switches, announced to the
 * address sanitizer as fiber switches when it is on.
 */
#include "host_threads.h"

#include <cstdlib>

#include "arch_stub.h"
#include "sched.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/common_interface_defs.h>
#define HOST_THREADS_ASAN 1
#endif

namespace {

HostThreads *instance;
constexpr std::size_t host_stack_size = 256 * 1024;

}

HostThreads::HostThreads() : threads_(KERNEL_PID_LAST + 1)
{
    instance = this;
    arch_stub::after_switch = [this] { follow_switch(); };
}

HostThreads::~HostThreads()
{
    arch_stub::after_switch = nullptr;
    instance = nullptr;
}

void HostThreads::adopt(kernel_pid_t pid)
{
    auto c = std::make_unique<Context>();
    c->stack.resize(host_stack_size);
    c->bottom = c->stack.data();
    c->size = c->stack.size();
    getcontext(&c->uc);
    c->uc.uc_stack.ss_sp = c->stack.data();
    c->uc.uc_stack.ss_size = c->stack.size();
    c->uc.uc_link = nullptr;
    makecontext(&c->uc, reinterpret_cast<void (*)()>(&HostThreads::entry), 1,
                static_cast<int>(pid));
    c->owner = const_cast<const thread_t *>(sched_threads[pid]);
    threads_[pid] = std::move(c);
}

/* Never called on the context it replaces: that one has ended, and only
 * another thread's context or the driver runs now. */
HostThreads::Context &HostThreads::context_of(kernel_pid_t pid)
{
    if (sched_threads[pid] == nullptr) {
        std::abort(); /* the kernel chose an identifier without a thread */
    }
    if (threads_[pid] == nullptr ||
        threads_[pid]->owner != const_cast<const thread_t *>(sched_threads[pid])) {
        adopt(pid);
    }
    return *threads_[pid];
}

void HostThreads::start()
{
    arch_stub::primask = 0;
    sched_run();
    current_ = sched_active_pid;
    swap(driver_, context_of(current_));
}

void HostThreads::run(void (*action)(void *), void *arg)
{
    action_ = action;
    action_arg_ = arg;
    action_for_ = current_;
    swap(driver_, *threads_[current_]);
}

void HostThreads::entry(int pid)
{
    HostThreads &self = *instance;
    self.finish_swap(nullptr);
    for (;;) {
        if (self.action_ != nullptr && self.action_for_ == pid) {
            auto *action = self.action_;
            self.action_ = nullptr;
            /* sched_task_exit() ends in the stand-in's start of threading,
             * which has chosen the next thread. The catch is left before
             * the context is, so that no exception stays caught. */
            bool ended = false;
            try {
                action(self.action_arg_);
            } catch (const arch_stub::ThreadingStarted &) {
                ended = true;
            }
            if (ended) {
                self.leave_ended(static_cast<kernel_pid_t>(pid));
            }
        }
        /* Nothing to do: the driver goes on. */
        self.swap(*self.threads_[pid], self.driver_);
    }
}

/* The context of `pid`, which ended, is never entered again; adopt() frees
 * it once its identifier runs another thread. */
void HostThreads::leave_ended(kernel_pid_t pid)
{
    /* A later thread may get this identifier and control block address. */
    Context &from = *threads_[pid];
    from.owner = nullptr;
    current_ = sched_active_pid;
    swap(from, context_of(current_), true);
    std::abort();
}

/* Called by the stand-in after each switch, on the switched-out context. */
void HostThreads::follow_switch()
{
    const kernel_pid_t next = sched_active_pid;
    if (next == current_) {
        return;
    }
    Context &from = *threads_[current_];
    current_ = next;
    swap(from, context_of(next));
}

void HostThreads::swap(Context &from, Context &to, bool from_ends)
{
#ifdef HOST_THREADS_ASAN
    /* A context that ends lets the sanitizer drop its fake stack. */
    void *fake_stack = nullptr;
    __sanitizer_start_switch_fiber(from_ends ? nullptr : &fake_stack, to.bottom, to.size);
    swapcontext(&from.uc, &to.uc);
    finish_swap(fake_stack);
#else
    (void)from_ends;
    swapcontext(&from.uc, &to.uc);
#endif
}

void HostThreads::finish_swap(void *fake_stack)
{
#ifdef HOST_THREADS_ASAN
    const void *bottom = nullptr;
    std::size_t size = 0;
    __sanitizer_finish_switch_fiber(fake_stack, &bottom, &size);
    /* The first switch of all comes from the driver: learn its stack. */
    if (driver_.bottom == nullptr) {
        driver_.bottom = bottom;
        driver_.size = size;
    }
#else
    (void)fake_stack;
#endif
}
