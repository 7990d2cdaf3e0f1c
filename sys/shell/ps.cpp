/*
 * ps: every thread with its identifier, name, state, priority, stack size
 * and stack use, the running one marked and a blocked one with what it
 * waits for. Use is known only for a thread
 * created with THREAD_CREATE_STACKTEST, whose stack words start out holding
 * their own address: the lowest words that still do were never written.
 * A thread without the pattern has only its lowest word so marked. The
 * stack guard's block at the bottom is neither counted nor read: touching
 * the running thread's guard faults.
 */
#include "builtins.h"

#include <stdint.h>
#include <stdio.h>

#include "irq.h"
#include "kernel_debug_info.h"
#include "sched.h"
#include "stack_guard.h"
#include "thread.h"
#include "thread_wait.h"
#include "uart_stdio.h"

namespace shell {

namespace {

/* Bytes from `start` to the first word that no longer holds its own
 * address; -1 when there is no pattern beyond the lowest word. */
int untouched_bytes(const char *start, const char *end)
{
    const uintptr_t *word = reinterpret_cast<const uintptr_t *>(start);
    const uintptr_t *top = reinterpret_cast<const uintptr_t *>(end);
    while (word < top && *word == reinterpret_cast<uintptr_t>(word)) {
        word++;
    }
    const int bytes = static_cast<int>(reinterpret_cast<const char *>(word) - start);
    return bytes > static_cast<int>(sizeof(uintptr_t)) ? bytes : -1;
}

/* What a thread of this status waits for; null when it is not waiting.
 * Called with interrupts masked, `t` being the live record. */
const char *waits_for(const thread_t *t)
{
    switch (t->status) {
    case STATUS_SLEEPING:
        return "a timer";
    case STATUS_MUTEX_BLOCKED: {
        /* The semaphore, the condition and the lock wait with a record that
         * names them; a plain mutex's waiter has none. */
        const thread_wait_t *wait = thread_wait_of(t);
        if (wait != nullptr && wait->what != nullptr) {
            return wait->what;
        }
        return uart_stdio_reader_waits(t->pid) ? "console input" : "a mutex";
    }
    case STATUS_RECEIVE_BLOCKED:
        return "a message";
    case STATUS_SEND_BLOCKED:
        return "its message to be taken";
    case STATUS_REPLY_BLOCKED:
        return "a reply";
    case STATUS_FLAG_BLOCKED_ANY:
    case STATUS_FLAG_BLOCKED_ALL:
        return "event flags";
    case STATUS_MBOX_BLOCKED:
        return "a mailbox";
    default:
        return nullptr;
    }
}

}

int ps(int, char **)
{
    puts("pid name             state              pri stack  used");
    for (kernel_pid_t pid = KERNEL_PID_FIRST; pid <= KERNEL_PID_LAST; pid++) {
        /* A snapshot, so the thread cannot end half-way through its line. */
        const unsigned state = irq_disable();
        const thread_t *t = const_cast<const thread_t *>(sched_threads[pid]);
        if (t == nullptr) {
            irq_restore(state);
            continue;
        }
        const thread_t copy = *t;
        const bool running = t == sched_active_thread;
        /* The stack proper ends where the control block begins. */
        const char *stack_end = reinterpret_cast<const char *>(t);
        const char *usable =
            reinterpret_cast<const char *>(stack_guard_usable_start(copy.stack_start));
        const int size = static_cast<int>(stack_end - usable);
        const int untouched = untouched_bytes(usable, stack_end);
        const char *waiting = waits_for(t);
        irq_restore(state);

        printf("%3d %-16s %-18s %3u %5d ", copy.pid, copy.name != nullptr ? copy.name : "-",
               kernel_status_name(copy.status), copy.priority, size);
        if (untouched < 0) {
            printf("    -");
        }
        else {
            printf("%5d", size - untouched);
        }
        if (running) {
            puts(" <- running");
        }
        else if (waiting != nullptr) {
            printf(" waits for %s\n", waiting);
        }
        else {
            putchar('\n');
        }
    }
    return 0;
}

}
