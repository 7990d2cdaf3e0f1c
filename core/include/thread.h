/*
 * Thread control blocks and their creation in caller-supplied memory, the
 * statuses and creation flags, and yielding to threads of equal priority.
 */
#ifndef THREAD_H
#define THREAD_H

#include <stdint.h>

#include "cib.h"
#include "clist.h"
#include "cpu_conf.h"
#include "kernel_types.h"
#include "list.h"
#include "msg.h"
#include "sched.h"
#include "arch/thread_arch.h"

#ifdef __cplusplus
extern "C" {
#endif

/*
 * Statuses, stored in one byte. A thread is linked into its run queue exactly
 * when its status is STATUS_ON_RUNQUEUE or above; every blocking status lies
 * below it.
 */
enum {
    STATUS_NOT_FOUND = -1, /* result only, never stored */
    STATUS_STOPPED = 0,
    STATUS_SLEEPING = 1,
    STATUS_MUTEX_BLOCKED = 2,
    STATUS_RECEIVE_BLOCKED = 3,
    STATUS_SEND_BLOCKED = 4,
    STATUS_REPLY_BLOCKED = 5,
    STATUS_FLAG_BLOCKED_ANY = 6,
    STATUS_FLAG_BLOCKED_ALL = 7,
    STATUS_MBOX_BLOCKED = 8,
    STATUS_RUNNING = 9,
    STATUS_PENDING = 10,
};

#define STATUS_ON_RUNQUEUE STATUS_RUNNING

/* Creation flags, OR-ed together. */
#define THREAD_CREATE_SLEEPING   (1) /* start sleeping, not runnable */
#define THREAD_AUTO_FREE         (2) /* accepted and ignored */
#define THREAD_CREATE_WOUT_YIELD (4) /* no switch to the new thread now */
#define THREAD_CREATE_STACKTEST  (8) /* fill the free stack with its test pattern */

#define THREAD_PRIORITY_MIN  (SCHED_PRIO_LEVELS - 1)
#define THREAD_PRIORITY_IDLE (THREAD_PRIORITY_MIN)
#define THREAD_PRIORITY_MAIN (THREAD_PRIORITY_MIN - (SCHED_PRIO_LEVELS / 2))

/* The main thread's stack: 1536 bytes with the Cortex-M defaults
 * (cpu_conf_common.h: THREAD_STACKSIZE_DEFAULT 1024, plus
 * THREAD_EXTRA_STACKSIZE_PRINTF 512). */
#define THREAD_STACKSIZE_MAIN (THREAD_STACKSIZE_DEFAULT + THREAD_EXTRA_STACKSIZE_PRINTF)
/*
 * The smallest area thread_create() accepts wherever it starts: the control
 * block carved out of its top, the first context below it, the port's
 * reserve (the stack guard) at its bottom and up to three bytes of
 * alignment: 127 bytes without the guard; with it 155 bytes and
 * STACK_GUARD_SIZE, which the build sets (347 by default, 411 with
 * FPU=hard). The thread's own calls need more.
 */
#define THREAD_STACKSIZE_MINIMUM                                                                   \
    (sizeof(thread_t) + THREAD_ARCH_INITIAL_CONTEXT_MAX + THREAD_ARCH_STACK_RESERVED_MAX +         \
     sizeof(void *) - 1)

/* The thread control block. `sp` must stay first: the context switch reaches
 * it through the block's address alone. */
struct _thread {
    char *sp; /* saved stack pointer while not running */
    uint8_t status;
    uint8_t priority;      /* 0 to 15, fixed at creation */
    kernel_pid_t pid;      /* also the index in sched_threads */
    clist_node_t rq_entry; /* run queue link, or mutex wait list link */
    /* Message-module fields; only initialised here. */
    void *wait_data;
    list_node_t msg_waiters;
    cib_t msg_queue;
    msg_t *msg_array;
    char *stack_start; /* lowest address of the aligned stack */
    const char *name;  /* not copied: must outlive the thread */
    int stack_size;    /* as passed to thread_create */
};

/*
 * Creates a thread in the `stacksize` bytes at `stack`: the control block at
 * the top, the stack proper below it. It runs function(arg) at `priority`.
 * Returns the new identifier; -EINVAL for a priority of SCHED_PRIO_LEVELS or
 * more or an area too small for the control block, the first context and
 * the port's reserve at its bottom (nothing written); -EOVERFLOW when every identifier is taken (the stack
 * area has then received its test pattern). Unless THREAD_CREATE_WOUT_YIELD
 * is given, a more urgent new thread runs before this returns; before
 * threading starts that flag is required.
 */
kernel_pid_t thread_create(char *stack, int stacksize, char priority, int flags,
                           thread_task_func_t function, void *arg, const char *name);

/* The running thread's identifier; in a handler, the interrupted thread's,
 * and KERNEL_PID_UNDEF (0) before threading starts. */
static inline kernel_pid_t thread_running_pid(void)
{
    return sched_active_pid;
}

/*
 * Moves the running thread behind the other threads of its priority and asks
 * for a switch. From a handler it rotates the interrupted thread's queue and
 * the switch follows the handler's return.
 */
void thread_yield(void);

/*
 * Inserts `thread` into the wait list headed by `list`, most urgent first and
 * behind every waiter of its own priority. The thread must be off its run
 * queue. Called with interrupts disabled.
 */
void thread_add_to_list(list_node_t *list, thread_t *thread);

#ifdef __cplusplus
}
#endif

#endif /* THREAD_H */
