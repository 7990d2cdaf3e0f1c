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
    makecontext(&c->uc, reinterpret_cast<void (*)()>(&HostThreads::entry), 1, static_cast<int>(pid));
    threads_[pid] = std::move(c);
}

void HostThreads::start()
{
    arch_stub::primask = 0;
    sched_run();
    current_ = sched_active_pid;
    swap(driver_, *threads_[current_]);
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
            action(self.action_arg_);
        }
        /* Nothing to do: the driver goes on. */
        self.swap(*self.threads_[pid], self.driver_);
    }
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
    if (threads_[next] == nullptr) {
        std::abort(); /* every thread that can run needs a host context */
    }
    swap(from, *threads_[next]);
}

void HostThreads::swap(Context &from, Context &to)
{
#ifdef HOST_THREADS_ASAN
    void *fake_stack = nullptr;
    __sanitizer_start_switch_fiber(&fake_stack, to.bottom, to.size);
    swapcontext(&from.uc, &to.uc);
    finish_swap(fake_stack);
#else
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
