/*
 * The hard-float build on the real port, one case per run (the case's name
 * arrives on the console):
 * - switches: two threads with FP state and one without take turns with
 *   thread_yield, the FP ones keeping values in S16-S31 and FPSCR across
 *   every switch; meanwhile they look at how the others were saved (a new
 *   thread and the integer-only one with the basic frame, the FP ones with
 *   the extended frame).
 * - thread_end: a thread ends with FP state live. Its stack, reused as
 *   plain memory, must not be written by a save left pending for it.
 * - fault_thread, fault_handler: a fault with an extended frame, in a
 *   thread and in an interrupt handler; the report reads the frame as it
 *   reads the basic one.
 */
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "cpu.h"
#include "fp_churn.h"
#include "named_case.h"
#include "sched.h"
#include "thread.h"

/* Just past the end of RAM: nothing answers there. */
#define BAD_ADDRESS (CPU_RAM_BASE + CPU_RAM_SIZE)

/* EXC_RETURN of a thread switched out: basic frame, extended frame. */
#define BASIC_FRAME    0xfffffffdu
#define EXTENDED_FRAME 0xffffffedu

#define ROUNDS 40

void probe_fp_bad_load(uint32_t address);

static char stacks[3][THREAD_STACKSIZE_DEFAULT];
static fp_state_t start[2], end[2];
static kernel_pid_t fp_pids[2], integer_pid;
/* What the threads saw of each other's saved EXC_RETURN while switched out. */
static volatile uint32_t seen_integer_saved, seen_fp_saved[2];

static uint32_t saved_exc_return(kernel_pid_t pid)
{
    /* The saved context starts with the EXC_RETURN word. */
    return *(const uint32_t *)(const void *)sched_threads[pid]->sp;
}

static const char *verdict(unsigned wrong)
{
    return wrong == 0 ? "intact" : "disturbed";
}

static kernel_pid_t start_thread(int slot, thread_task_func_t task, void *arg, const char *name)
{
    return thread_create(stacks[slot], sizeof(stacks[slot]), THREAD_PRIORITY_MAIN - 1,
                         THREAD_CREATE_WOUT_YIELD, task, arg, name);
}

/* fp0 ends first and sees the other two switched out; the integer thread
 * sees fp0 switched out. */
static void *fp_worker(void *arg)
{
    const int i = (int)(intptr_t)arg;
    fp_churn_yielding(&start[i], &end[i], ROUNDS);
    if (i == 0) {
        seen_integer_saved = saved_exc_return(integer_pid);
        seen_fp_saved[1] = saved_exc_return(fp_pids[1]);
    }
    return NULL;
}

static void *integer_worker(void *arg)
{
    (void)arg;
    for (int round = 0; round < ROUNDS; round++) {
        if (round > 0) {
            seen_fp_saved[0] = saved_exc_return(fp_pids[0]);
        }
        thread_yield();
    }
    return NULL;
}

static void switches(void)
{
    fp_state_init(&start[0], 1000, 1, 0x03C00000u); /* DN, FZ, towards zero */
    fp_state_init(&start[1], 2000, 2, 0x00400000u); /* towards plus infinity */
    fp_pids[0] = start_thread(0, fp_worker, (void *)0, "fp0");
    integer_pid = start_thread(1, integer_worker, NULL, "integer");
    fp_pids[1] = start_thread(2, fp_worker, (void *)1, "fp1");
    printf("new thread saved with EXC_RETURN 0x%08lx\n",
           (unsigned long)saved_exc_return(fp_pids[0]));
    thread_yield(); /* the more urgent three run to their end first */
    printf("switched out: integer thread 0x%08lx, FP threads 0x%08lx 0x%08lx\n",
           (unsigned long)seen_integer_saved, (unsigned long)seen_fp_saved[0],
           (unsigned long)seen_fp_saved[1]);
    for (int i = 0; i < 2; i++) {
        printf("fp%d: S16-S31 and FPSCR %s after %d switches\n", i,
               verdict(fp_state_wrong(&start[i], &end[i], ROUNDS, 16)), ROUNDS);
    }
}

/* Ends with FP state live. */
static void *ender(void *arg)
{
    (void)arg;
    fp_state_init(&start[0], 1000, 1, 0x00400000u); /* towards plus infinity */
    fp_churn(&start[0], &end[0], 1);
    return NULL;
}

static void *fp_user(void *arg)
{
    (void)arg;
    fp_churn(&start[0], &end[0], 1);
    return NULL;
}

#define PATTERN(k) (0xa5a50000u + (k))

static void thread_end(void)
{
    /* main has no FP state: it resumes with the basic frame, after which
     * the next FP instruction, another thread's, would complete a save
     * still pending for the ended thread. */
    start_thread(0, ender, NULL, "ender");
    thread_yield();
    uint32_t *area = (uint32_t *)(void *)stacks[0];
    const unsigned words = sizeof(stacks[0]) / sizeof(uint32_t);
    for (unsigned k = 0; k < words; k++) {
        area[k] = PATTERN(k);
    }
    start_thread(1, fp_user, NULL, "fp user");
    thread_yield();
    unsigned wrong = 0;
    for (unsigned k = 0; k < words; k++) {
        wrong += area[k] != PATTERN(k);
    }
    printf("the ended thread's stack, reused: %s\n", verdict(wrong));
}

static void fault_thread(void)
{
    probe_fp_bad_load(BAD_ADDRESS);
}

void isr_swi1(void)
{
    probe_fp_bad_load(BAD_ADDRESS);
}

static void fault_handler(void)
{
    NVIC_EnableIRQ(SWI1_EGU1_IRQn);
    NVIC_SetPendingIRQ(SWI1_EGU1_IRQn);
    __asm__ volatile("dsb\n\tisb" ::: "memory");
}

static const named_case_t cases[] = {
    {"switches", switches},
    {"thread_end", thread_end},
    {"fault_thread", fault_thread},
    {"fault_handler", fault_handler},
};

int main(void)
{
    return named_case_run(cases, sizeof(cases) / sizeof(cases[0])) ? 0 : 1;
}
