/*
 * Threads on the real port: the first context thread_arch_stack_init()
 * builds, the registers a new thread starts with (first_run_probe.S), the
 * end of a returning thread, creation and preemption, the registers of a
 * thread preempted from the UART0 handler (preemption_probe.S; the test's
 * input sends one byte), yield rotation, the stack-test pattern, the
 * stack-area arithmetic and the thread limit.
 */
#include <errno.h>
#include <stdint.h>
#include <stdio.h>

#include "kernel_defines.h"
#include "mutex.h"
#include "sched.h"
#include "sequence.h"
#include "settle.h"
#include "stack_guard.h"
#include "thread.h"
#include "uart_probe.h"

/* Runs checks of thread creation, switching and ending on the target and prints what each one saw,
   without judging the results itself. Checks of order gather tokens through seq_add() from main
   and the threads and print them with seq_print(); the others read stack areas, control blocks and
   sched_threads directly. Several checks share worker_stacks, so a thread on it must have ended
   before the next is created there. The sleeping threads of the later checks are never woken and
   keep their areas and table entries, which is why check_limit() comes last. */
#define UNTOUCHED (0xCCCCCCCCu)
#define FRAME_ARG ((void *)0xA5A50000u)

/* r0-r12, lr, xpsr, control, sp as first_run_probe() found them. */
uint32_t first_run_regs[17];
void *first_run_probe(void *arg);

void hold_registers(volatile unsigned int *flag, uint32_t *record);
NORETURN void scramble_registers_and_exit(void);

static uint32_t word_of(const void *address)
{
    return (uint32_t)(uintptr_t)address;
}

static void fill_untouched(uint32_t *from, uint32_t *to)
{
    for (uint32_t *word = from; word < to; word++) {
        *word = UNTOUCHED;
    }
}

/* Only its address matters: the context built for it is inspected but never run. */
static void *frame_task(void *arg)
{
    return arg;
}

/* Known words by name, the others in hexadecimal. */
static void print_word(uint32_t value, uint32_t task)
{
    /* The matches are exact. A Thumb function's address has bit 0 set, so a stored copy with that
       bit cleared is printed in hexadecimal. */
    if (value == word_of(FRAME_ARG)) {
        printf(" arg");
    }
    else if (value == word_of((const void *)sched_task_exit)) {
        printf(" sched_task_exit");
    }
    else if (value == task) {
        printf(" task");
    }
    else {
        printf(" %lx", (unsigned long)value);
    }
}

static void check_first_context(unsigned int size)
{
    /* On a guard boundary: the guard's MPU words lie in the area's first 32
     * bytes, below the frame. */
    static uint32_t area[40] __attribute__((aligned(32)));

    /* All 160 bytes are filled, more than any size passed in, so a write past the end of the area
       shows as well. */
    fill_untouched(area, area + 40);
    uint32_t *sp = (uint32_t *)thread_arch_stack_init(frame_task, FRAME_ARG, area, (int)size);
    /* The end is rounded down to a whole word: sizes 128 and 130 both give offset 128, and 124
       stays 124. */
    uint32_t *top = (uint32_t *)(((uintptr_t)area + size) & ~(uintptr_t)3);
    printf("first context, area of %u bytes: top-%u,", size,
           (unsigned int)((char *)top - (char *)sp));
    for (uint32_t *word = sp; word < top; word++) {
        print_word(*word, word_of((const void *)frame_task));
    }
    /* With the stack guard, the guard's MPU words are written too. */
    const uint32_t *guard_words = area;
    /* A count of 0 makes the guard test below false for every word when there is no stack guard. */
    unsigned int guard_count = 0;
#ifdef MODULE_STACK_GUARD
    guard_words = (const uint32_t *)(stack_guard_usable_start((const char *)area) -
                                     STACK_GUARD_SIZE + STACK_GUARD_WORDS_OFFSET);
    guard_count = 4;
#endif
    unsigned int untouched = 0;
    for (uint32_t *word = area; word < area + 40; word++) {
        const int guard = word >= guard_words && word < guard_words + guard_count;
        /* Counts words outside both the frame and the guard's words that still hold the pattern.
           With a frame of 16 words and no guard, for example, 24 of 24 means that nothing else was
           written. */
        untouched += (word < sp || word >= top) && !guard && *word == UNTOUCHED;
    }
    printf("; words outside it and the guard's untouched: %u of %u\n", untouched,
           (unsigned int)(40 - (top - sp) - guard_count));
}

static void check_first_run(void)
{
    static char stack[512] __attribute__((aligned(8)));
    /* Found by address because the test still reads the block after the thread has ended, when its
       table entry should be cleared. */
    const char *cb = stack + sizeof(stack) - sizeof(thread_t);

    /* More urgent than main: runs and ends before thread_create returns. */
    kernel_pid_t pid = thread_create(stack, sizeof(stack), THREAD_PRIORITY_MAIN - 1, 0,
                                     first_run_probe, FRAME_ARG, "probe");
    const uint32_t *r = first_run_regs;
    printf("first run: r0-r3");
    for (int i = 0; i <= 3; i++) {
        print_word(r[i], 0);
    }
    printf(", r4-r11");
    for (int i = 4; i <= 11; i++) {
        print_word(r[i], 0);
    }
    printf(", r12 %lx, lr", (unsigned long)r[12]);
    print_word(r[13], 0);
    /* The distance from sp up to the control block is the stack in use at the probe. The ARM
       calling convention wants sp to be a multiple of 8 at a call, so the remainder should be 0. */
    printf(", xpsr %lx, control %lx, sp control block-%d, sp%%8 %lu\n", (unsigned long)r[14],
           (unsigned long)r[15], (int)(cb - (const char *)(uintptr_t)r[16]),
           (unsigned long)(r[16] % 8));
    printf("returned thread %d: table entry cleared: %s, sched_num_threads %d, status %u\n", pid,
           sched_threads[pid] == NULL ? "yes" : "no", sched_num_threads,
           ((const thread_t *)cb)->status);
    /* Reuses the ended thread's area to show which identifier is given out next. The probe runs
       again, so the first run's registers have to be printed before this. */
    pid = thread_create(stack, sizeof(stack), THREAD_PRIORITY_MAIN - 1, 0, first_run_probe,
                        FRAME_ARG, "probe");
    printf("next thread gets identifier %d\n", pid);
}

static void *record_and_end(void *token)
{
    seq_add(token);
    return NULL;
}

static char worker_stacks[2][512];

static void check_creation(void)
{
    /* A thread at 3 is more urgent than main, so t3 should come before "returned". */
    thread_create(worker_stacks[0], sizeof(worker_stacks[0]), 3, 0, record_and_end, "t3", "t3");
    seq_add("returned");
    seq_print("created at 3 by main at 7");

    /* Equal priority does not preempt: t7 should wait for main's yield and come between "returned"
       and "yielded". */
    thread_create(worker_stacks[0], sizeof(worker_stacks[0]), 7, 0, record_and_end, "t7", "t7");
    seq_add("returned");
    thread_yield();
    seq_add("yielded");
    seq_print("created at 7 by main at 7");

    /* t9 is less urgent than main, so a yield should not let it run; its token belongs between
       "yielded" and "settled". */
    thread_create(worker_stacks[0], sizeof(worker_stacks[0]), 9, 0, record_and_end, "t9", "t9");
    seq_add("returned");
    thread_yield();
    seq_add("yielded");
    settle();
    seq_add("settled");
    seq_print("created at 9 by main at 7");
}

static mutex_t wake = MUTEX_INIT;
/* Volatile because the UART0 handler writes it while main spins on it. */
static volatile unsigned int byte_arrived;

static void unlock_wake(void)
{
    byte_arrived = 1;
    mutex_unlock(&wake);
}

/* Blocks until the handler unlocks wake, then frees it again. It ends through
   scramble_registers_and_exit(), so main's values must come back from its saved context, not from
   registers left alone. */
static NORETURN void *wait_for_wake(void *token)
{
    mutex_lock(&wake);
    seq_add(token);
    mutex_unlock(&wake);
    scramble_registers_and_exit();
}

/* Main spins in hold_registers() when the byte's unlock wakes a more urgent
 * thread: PendSV switches away from main and back. */
static void check_preempted_registers(void)
{
    static const char *const names[13] = {
        "r0", "r1", "r3", "r4", "r5", "r6", "r7", "r8", "r9", "r10", "r11", "r12", "lr",
    };
    uint32_t record[13];

    uart_probe_install(unlock_wake);
    /* Must come before the thread is created: w6 is more urgent than main and runs at once, and
       with wake free it would end before the byte arrives. */
    mutex_lock(&wake);
    thread_create(worker_stacks[0], sizeof(worker_stacks[0]), 6, 0, wait_for_wake, "w6", "w6");
    hold_registers(&byte_arrived, record);
    seq_add("main");
    /* Same order as names. r0 and r1 hold the two call arguments; the others repeat their
       register's number as a hex digit, such as 0x33333333 for r3 and 0xeeeeeeee for lr, which is
       r14. r2 is not compared. */
    const uint32_t expected[13] = {
        word_of((const void *)&byte_arrived),
        word_of(record),
        0x33333333,
        0x44444444,
        0x55555555,
        0x66666666,
        0x77777777,
        0x88888888,
        0x99999999,
        0xaaaaaaaa,
        0xbbbbbbbb,
        0xcccccccc,
        0xeeeeeeee,
    };
    seq_print("main preempted from the UART0 handler by a thread at 6");
    printf("registers main lost in that preemption:");
    int changed = 0;
    for (int i = 0; i < 13; i++) {
        if (record[i] != expected[i]) {
            printf(" %s", names[i]);
            changed = 1;
        }
    }
    printf("%s\n", changed ? "" : " none");
}

static void *yield_once(void *tokens)
{
    const char *const *token = tokens;
    seq_add(token[0]);
    thread_yield();
    seq_add(token[1]);
    return NULL;
}

static void check_yield(void)
{
    static const char *const a[] = {"A1", "A2"};
    static const char *const b[] = {"B1", "B2"};

    thread_create(worker_stacks[0], sizeof(worker_stacks[0]), 7, 0, yield_once, (void *)a, "A");
    thread_create(worker_stacks[1], sizeof(worker_stacks[1]), 7, 0, yield_once, (void *)b, "B");
    /* Both threads are ready but have not run yet. Rotation among equals should give A1 B1 M1 A2
       B2 M2, with both threads ended by M2. */
    thread_yield();
    seq_add("M1");
    thread_yield();
    seq_add("M2");
    seq_print("yield among main, A, B at 7");
}

static void check_stacktest(int flags, const char *label)
{
    static uint32_t areas[2][128] __attribute__((aligned(8)));
    /* One area per case, index 1 with the flag and 0 without, because the first sleeper still
       occupies its area when the second is created. */
    uint32_t *area = areas[(flags & THREAD_CREATE_STACKTEST) != 0];

    fill_untouched(area, area + 128);
    /* Created asleep, so the saved sp still marks the first context and nothing below it has been
       used by a running thread. */
    kernel_pid_t pid = thread_create((char *)area, 512, 10, THREAD_CREATE_SLEEPING | flags,
                                     record_and_end, "never", "sleeper");
    const uint32_t *sp = (const uint32_t *)sched_threads[pid]->sp;
    unsigned int own = 0, untouched = 0;
    for (const uint32_t *word = area; word < sp; word++) {
        /* The stack-test pattern stores in each word that word's own address. */
        own += *word == word_of(word);
        untouched += *word == UNTOUCHED;
    }
    printf("%s: %u words below the first context; own address: %u (lowest: %s), untouched: %u\n",
           label, (unsigned int)(sp - area), own, area[0] == word_of(area) ? "yes" : "no",
           untouched);
}

/* Prints how thread_create() divided the area: the offset of stack_start from the address given,
   the bytes from there to the control block, and the recorded size. */
static void print_area(const char *label, char *stack, int size)
{
    kernel_pid_t pid =
        thread_create(stack, size, 10, THREAD_CREATE_SLEEPING, record_and_end, "never", "sleeper");
    const volatile thread_t *cb = sched_threads[pid];
    printf("%s: stack_start +%d, stack proper %d, stack_size %d\n", label,
           (int)(cb->stack_start - stack), (int)((const char *)cb - cb->stack_start),
           cb->stack_size);
}

static void check_areas(void)
{
    /* odd + 1 with 512 bytes ends at offset 513, inside the 516. */
    static char odd[516] __attribute__((aligned(4)));
    static char small[512] __attribute__((aligned(4)));
    static char large[1536] __attribute__((aligned(4)));

    print_area("512 bytes at 4n+1", odd + 1, 512);
    print_area("512 bytes aligned", small, sizeof(small));
    print_area("1536 bytes aligned", large, sizeof(large));
}

static void check_limit(void)
{
    /* The smallest areas thread_create takes. */
    static char areas[KERNEL_PID_LAST][THREAD_STACKSIZE_MINIMUM] __attribute__((aligned(4)));
    unsigned int used = 0;

    /* Main and the sleepers of earlier checks already count, so fewer than KERNEL_PID_LAST fillers
       are needed. The bound on used keeps the index inside areas even if creation fails and the
       count stops rising. */
    while (sched_num_threads < KERNEL_PID_LAST && used < KERNEL_PID_LAST) {
        thread_create(areas[used++], sizeof(areas[0]), 10, THREAD_CREATE_SLEEPING, record_and_end,
                      "never", "filler");
    }
    int full = 1;
    /* A single empty entry turns full to 0 for good. */
    for (kernel_pid_t pid = KERNEL_PID_FIRST; pid <= KERNEL_PID_LAST; pid++) {
        full &= sched_threads[pid] != NULL;
    }
    static char extra[THREAD_STACKSIZE_MINIMUM];
    kernel_pid_t result = thread_create(extra, sizeof(extra), 10, THREAD_CREATE_SLEEPING,
                                        record_and_end, "never", "33rd");
    int still_full = 1;
    for (kernel_pid_t pid = KERNEL_PID_FIRST; pid <= KERNEL_PID_LAST; pid++) {
        still_full &= sched_threads[pid] != NULL && sched_threads[pid]->stack_start != extra;
    }
    printf(
        "with %d threads (table full: %s) the next gets %d; threads then %d, table unchanged: %s\n",
        KERNEL_PID_LAST, full ? "yes" : "no", result, sched_num_threads, still_full ? "yes" : "no");
}

int main(void)
{
    /* First, while the byte is still to come. */
    check_preempted_registers();
    /* The three sizes are a multiple of 8, a multiple of 4 only, and one that is not a whole
       number of words. */
    check_first_context(128);
    check_first_context(124);
    check_first_context(130);
    check_first_run();
    check_creation();
    check_yield();
    check_stacktest(THREAD_CREATE_STACKTEST, "THREAD_CREATE_STACKTEST");
    check_stacktest(0, "no stack test");
    check_areas();
    check_limit();
    return 0;
}
