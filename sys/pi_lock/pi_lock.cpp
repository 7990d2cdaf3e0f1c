/*
 * Priority inheritance. Each thread's locks held, the lock it waits for and
 * its own priority live in a table by identifier, since thread_t has no room
 * for them; an entry names the control block it belongs to, so a later
 * thread with the same identifier starts afresh. A thread's effective priority is the most urgent of its own and
 * of the first waiter of every lock it holds; whenever a lock's waiters
 * change, its owner is brought to that priority, and so on down the chain
 * of owners that wait for further locks.
 */
#include "pi_lock.h"

#include <errno.h>
#include <stdio.h>

#include "irq.h"
#include "panic.h"
#include "sched.h"
#include "thread_end.h"
#include "thread_wait.h"

#ifdef MODULE_TIMER
#include "timer.h"
#endif

namespace {

struct Holder {
    const thread_t *thread; /* whose entry this is */
    pi_lock_t *held;        /* the locks it owns, linked by next_held */
    pi_lock_t *blocked_on;  /* the lock it waits for, or null */
    uint8_t base_priority;  /* its own; valid while it holds a lock */
};

Holder holders[KERNEL_PID_LAST + 1];

thread_t *running()
{
    return const_cast<thread_t *>(sched_active_thread);
}

thread_t *thread_of(kernel_pid_t pid)
{
    return const_cast<thread_t *>(sched_threads[pid]);
}

Holder &holder_of(const thread_t *thread)
{
    Holder &h = holders[thread->pid];
    if (h.thread != thread) {
        h = Holder{thread, nullptr, nullptr, thread->priority};
    }
    return h;
}

uint8_t effective_priority(const thread_t *thread)
{
    const Holder &h = holder_of(thread);
    uint8_t prio = h.base_priority;
    for (const pi_lock_t *lock = h.held; lock != nullptr; lock = lock->next_held) {
        const thread_t *first = thread_wait_first(&lock->waiters);
        if (first != nullptr && first->priority < prio) {
            prio = first->priority;
        }
    }
    return prio;
}

/* Interrupts disabled. `thread` is not boosted when it holds nothing. */
void grant(pi_lock_t *lock, thread_t *thread)
{
    Holder &h = holder_of(thread);
    if (h.held == nullptr) {
        h.base_priority = thread->priority;
    }
    lock->owner = thread->pid;
    lock->next_held = h.held;
    h.held = lock;
}

void unlink_held(pi_lock_t *lock, const thread_t *owner)
{
    pi_lock_t **link = &holder_of(owner).held;
    while (*link != lock) {
        link = &(*link)->next_held;
    }
    *link = lock->next_held;
    lock->next_held = nullptr;
}

/*
 * Interrupts disabled. The waiters of `lock` changed: its owner, and the
 * owners down the chain of locks they wait for, get the priority they
 * should run at. A chain has at most one link per thread.
 */
void propagate(pi_lock_t *lock)
{
    for (int link = 0; lock != nullptr && link < MAXTHREADS; ++link) {
        thread_t *owner = thread_of(lock->owner);
        const uint8_t prio = effective_priority(owner);
        if (prio == owner->priority) {
            return;
        }
        sched_change_priority(owner, prio);
        thread_wait_reorder(owner);
        lock = holder_of(owner).blocked_on;
    }
}

/* Whether `pid` waiting for `lock` would wait, through owners, for itself. */
bool closes_cycle(const pi_lock_t *lock, kernel_pid_t pid)
{
    for (int link = 0; lock != nullptr && link < MAXTHREADS; ++link) {
        if (lock->owner == pid) {
            return true;
        }
        lock = holder_of(thread_of(lock->owner)).blocked_on;
    }
    return false;
}

/* Interrupt context, masked: a waiter timed out and left the lock's list,
 * so the owner may lend less. */
void waiter_left(thread_t *thread)
{
    Holder &h = holder_of(thread);
    pi_lock_t *lock = h.blocked_on;
    h.blocked_on = nullptr;
    propagate(lock);
}

/* Waits up to `timeout_us` (0: not at all). */
int acquire(pi_lock_t *lock, uint64_t timeout_us)
{
    const bool blocking = timeout_us != 0;
    if (irq_is_in()) {
        return -EPERM;
    }
    if (lock == nullptr) {
        return -EINVAL;
    }
    const unsigned int state = irq_disable();
    thread_t *me = running();
    if (lock->owner == KERNEL_PID_UNDEF) {
        grant(lock, me);
        irq_restore(state);
        return 0;
    }
    if (lock->owner == me->pid || (blocking && closes_cycle(lock, me->pid))) {
        irq_restore(state);
        return -EDEADLK;
    }
    if (!blocking) {
        irq_restore(state);
        return -EBUSY;
    }
    thread_wait_t wait{.list = nullptr, .result = 0, .what = "a priority-inheritance lock"};
    holder_of(me).blocked_on = lock;
    (void)thread_wait_enqueue(&lock->waiters, &wait, STATUS_MUTEX_BLOCKED);
    propagate(lock);
    /* The releaser granted us the lock before we run again, unless the
     * time ran out. */
    return thread_wait_sleep_for(&wait, state, timeout_us, waiter_left);
}

}

extern "C" void pi_lock_init(pi_lock_t *lock)
{
    const pi_lock_t fresh = PI_LOCK_INIT;
    *lock = fresh;
}

extern "C" int pi_lock_acquire(pi_lock_t *lock)
{
    return acquire(lock, THREAD_WAIT_FOREVER);
}

extern "C" int pi_lock_try_acquire(pi_lock_t *lock)
{
    return acquire(lock, 0);
}

#ifdef MODULE_TIMER
extern "C" int pi_lock_acquire_timeout(pi_lock_t *lock, uint64_t timeout_us)
{
    return timeout_us >= TIMER_DURATION_LIMIT_US ? -ERANGE : acquire(lock, timeout_us);
}
#endif

extern "C" int pi_lock_release(pi_lock_t *lock)
{
    if (irq_is_in()) {
        return -EPERM;
    }
    if (lock == nullptr) {
        return -EINVAL;
    }
    const unsigned int state = irq_disable();
    thread_t *me = running();
    if (lock->owner != me->pid) {
        irq_restore(state);
        return -EPERM;
    }
    unlink_held(lock, me);
    lock->owner = KERNEL_PID_UNDEF;
    thread_t *next = thread_wait_first(&lock->waiters);
    if (next != nullptr) {
        (void)thread_wait_end(next, 0);
        holder_of(next).blocked_on = nullptr;
        grant(lock, next);
    }
    const uint8_t old = me->priority;
    const uint8_t now = effective_priority(me);
    sched_change_priority(me, now);
    irq_restore(state);
    if (now > old) {
        /* Less urgent now: whoever is most urgent runs. */
        thread_yield_higher();
    }
    else if (next != nullptr) {
        sched_switch(next->priority);
    }
    return 0;
}

extern "C" void pi_lock_thread_ended(const thread_t *thread)
{
    Holder &h = holders[thread->pid];
    if (h.thread == thread && h.held != nullptr) {
        /* Its waiters would wait for ever and the identifier would pass the
         * lock's owner check for the next thread given it; handing the lock
         * on would give its data to another thread half-updated. */
        static char message[80];
        snprintf(message, sizeof(message), "thread %s (pid %d) ended holding pi_lock %p",
                 thread->name != nullptr ? thread->name : "?", thread->pid,
                 static_cast<void *>(h.held));
        core_panic(PANIC_GENERAL_ERROR, message);
    }
    h = Holder{};
}
