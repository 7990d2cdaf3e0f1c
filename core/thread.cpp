/*
 * Thread creation in caller-supplied memory and the priority-ordered
 * insertion into wait lists.
 */
#include "thread.h"

#include <errno.h>
#include <stddef.h>
#include <stdint.h>

#include "assert.h"
#include "irq.h"
#include "kernel_defines.h"

#ifdef __arm__
/* The context switch stores through the block's address alone. */
static_assert(offsetof(thread_t, sp) == 0);
static_assert(sizeof(thread_t) == 48);
static_assert(alignof(thread_t) == 4 && alignof(void *) == 4);
/* Callers see the target C library's numbers. */
static_assert(EINVAL == 22);
static_assert(EOVERFLOW == 139);
#endif

namespace {

/* Lowest free identifier, or KERNEL_PID_UNDEF when all are taken. */
kernel_pid_t free_pid()
{
    for (kernel_pid_t pid = KERNEL_PID_FIRST; pid <= KERNEL_PID_LAST; ++pid) {
        if (sched_threads[pid] == nullptr) {
            return pid;
        }
    }
    return KERNEL_PID_UNDEF;
}

/* Every word of [start, end) gets its own address, so that words the thread
 * never wrote can be told from used ones. */
void write_own_addresses(char *start, char *end)
{
    for (auto *word = reinterpret_cast<uintptr_t *>(start);
         word < reinterpret_cast<uintptr_t *>(end); ++word) {
        *word = reinterpret_cast<uintptr_t>(word);
    }
}

}

extern "C" kernel_pid_t thread_create(char *stack, int stacksize, char priority, int flags,
                                      thread_task_func_t function, void *arg, const char *name)
{
    const auto prio = static_cast<uint8_t>(priority);
    if (prio >= SCHED_PRIO_LEVELS) {
        return -EINVAL;
    }

    const int total_stacksize = stacksize;
    const uintptr_t misalignment = reinterpret_cast<uintptr_t>(stack) % alignof(void *);
    if (misalignment != 0) {
        const int skip = static_cast<int>(alignof(void *) - misalignment);
        stack += skip;
        stacksize -= skip;
    }

    stacksize -= static_cast<int>(sizeof(thread_t));
    stacksize -= stacksize % static_cast<int>(alignof(thread_t));
    /* The first context must fit between the control block and the port's
     * reserve (the stack guard), or nothing is written at all. */
    if (stacksize < THREAD_ARCH_INITIAL_CONTEXT_MAX || reinterpret_cast<uintptr_t>(stack) +
                                                               static_cast<unsigned>(stacksize) -
                                                               THREAD_ARCH_INITIAL_CONTEXT_MAX <
                                                           thread_arch_stack_usable_start(stack)) {
        return -EINVAL;
    }
    auto *cb = reinterpret_cast<thread_t *>(stack + stacksize);

    /* The area is still the caller's: no need to mask interrupts yet. The
     * whole free stack gets the test pattern, or only its lowest word, as a
     * guard. */
    if (flags & THREAD_CREATE_STACKTEST) {
        write_own_addresses(stack, reinterpret_cast<char *>(cb));
    }
    else {
        write_own_addresses(stack, stack + sizeof(uintptr_t));
    }

    const unsigned int state = irq_disable();

    const kernel_pid_t pid = free_pid();
    if (pid == KERNEL_PID_UNDEF) {
        irq_restore(state);
        return -EOVERFLOW;
    }
    sched_threads[pid] = cb;
    cb->pid = pid;

    cb->sp = thread_stack_init(function, arg, stack, stacksize);
    cb->stack_start = stack;
    cb->stack_size = total_stacksize;
    cb->name = name;
    cb->priority = prio;
    cb->status = STATUS_STOPPED;
    cb->rq_entry.next = nullptr;
    cb->wait_data = nullptr;
    cb->msg_waiters.next = nullptr;
    cib_init(&cb->msg_queue, 0);
    cb->msg_array = nullptr;

    sched_num_threads = sched_num_threads + 1;

    if (flags & THREAD_CREATE_SLEEPING) {
        sched_set_status(cb, STATUS_SLEEPING);
        irq_restore(state);
        return pid;
    }

    sched_set_status(cb, STATUS_PENDING);
    irq_restore(state);
    if (!(flags & THREAD_CREATE_WOUT_YIELD)) {
        sched_switch(prio);
    }
    return pid;
}

extern "C" [[gnu::hot]] void thread_add_to_list(list_node_t *list, thread_t *thread)
{
    assert(thread->status < STATUS_ON_RUNQUEUE);

    const uint8_t prio = thread->priority;
    list_node_t *node = list;
    while (node->next != nullptr &&
           container_of(node->next, thread_t, rq_entry)->priority <= prio) {
        node = node->next;
    }
    thread->rq_entry.next = node->next;
    node->next = &thread->rq_entry;
}
