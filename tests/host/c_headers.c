/*
 * The public headers compiled as C: every one is included, and the records
 * with static initialisers are built the C way.
 */
#include "assert.h"
#include "auto_init.h"
#include "bitarithm.h"
#include "cib.h"
#include "clist.h"
#include "cond.h"
#include "event_flags.h"
#include "irq.h"
#include "kernel_defines.h"
#include "kernel_debug_info.h"
#include "kernel_init.h"
#include "kernel_types.h"
#include "kvstore.h"
#include "list.h"
#include "lpm.h"
#include "msg.h"
#include "mutex.h"
#include "panic.h"
#include "pi_lock.h"
#include "sched.h"
#include "sema.h"
#include "thread.h"
#include "thread_wait.h"
#include "timer.h"
#include "timer_arch.h"
#include "tsrb.h"
#include "uart_stdio.h"
#include "arch/irq_arch.h"
#include "arch/lpm_arch.h"
#include "arch/panic_arch.h"
#include "arch/thread_arch.h"

/* A plain C enum commonly takes the size of an int, which would give records holding one another
   layout in C than in C++. */
static_assert(sizeof(core_panic_t) == 1, "one byte in C too");
static_assert(sizeof(lpm_mode_t) == 1, "one byte in C too");

int c_headers_check(void);

/* Returns 0 when the C view of the records works. */
int c_headers_check(void)
{
    static char mem[8];
    static tsrb_t rb = TSRB_INIT(mem);
    static mutex_t mutex = MUTEX_INIT;
    static sema_t sema = SEMA_INIT(1, 2);
    static cond_t cond = COND_INIT;
    static event_flags_t event = EVENT_FLAGS_INIT;
    static pi_lock_t pi = PI_LOCK_INIT;
    static tarn_timer_t timer = TIMER_INIT(NULL, NULL);
    /* The mask is the size less one, 4 - 1 = 3, which works only for a power of two. */
    cib_t cib = CIB_INIT(4);
    clist_node_t queue = {NULL};
    clist_node_t node;
    thread_t thread;
    int failures = 0;

    /* Each line adds 0 or 1, since || yields an int, so the result is the number of failed lines
       rather than of failed conditions. */
    failures += tsrb_add_one(&rb, 'c') != 0 || rb.size != sizeof(mem);
    failures += mutex.queue.next != NULL;
    failures += timer.parent != NULL || timer.callback != NULL;
    failures += cib.mask != 3;
    /* Value and maximum differ, so swapped initialiser arguments would show. */
    failures += sema.value != 1 || sema.max != 2 || cond.waiters.next != NULL;
    failures += event.flags != 0 || pi.owner != KERNEL_PID_UNDEF;
    /* Popping the only node must return it and leave the queue as empty as it began. */
    clist_rpush(&queue, &node);
    failures += clist_lpop(&queue) != &node || queue.next != NULL;
    /* Only addresses are computed, so the uninitialised thread is never read. */
    failures += container_of(&thread.rq_entry, thread_t, rq_entry) != &thread;
    return failures;
}
