/*
 * Thread creation (layout of the stack area, the stack-test pattern, the
 * error results, identifiers, the flags), yielding, and the kernel start-up
 * that creates the first two threads.
 */
#include "kernel_fixture.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include "kernel_init.h"

namespace {

// These tests call the kernel's thread calls directly on the host, with `arch_stub` in place of
// the processor port: it counts calls, keeps the arguments of the last stack set-up and throws
// where a real port would not return. A test hands `thread_create` a `StackArea` and then reads
// back the bytes, the control block, the run queues and the stub's counters. Scheduler and stub
// state is global, so loops that create threads in each round call `reset_kernel` first. Tests
// that need a running thread create their threads, call `start`, and then act as whichever thread
// is active.
constexpr unsigned char untouched = StackArea::untouched;

/* Does every whole pointer-sized word in [from, to) hold its own address? */
bool holds_own_addresses(const char *from, const char *to)
{
    // The bound `w + 1 <= to` leaves out a partial word at the end: with 8-byte words, a 20-byte
    // range has two words checked and its last 4 bytes ignored. A range shorter than one word
    // passes without a check, and `from` must be aligned for `uintptr_t`.
    for (auto *w = reinterpret_cast<const uintptr_t *>(from);
         reinterpret_cast<const char *>(w + 1) <= to; ++w) {
        if (*w != reinterpret_cast<uintptr_t>(w)) {
            return false;
        }
    }
    return true;
}

void *entry(void *)
{
    return nullptr;
}

using ThreadCreateTest = KernelTest;

/* An aligned area just large enough for the control block and the first
 * context (124 bytes on the target). */
constexpr int smallest_area =
    static_cast<int>(sizeof(thread_t) + (THREAD_ARCH_INITIAL_CONTEXT_MAX + alignof(thread_t) - 1) /
                                            alignof(thread_t) * alignof(thread_t));

TEST_F(ThreadCreateTest, RejectsWhatCannotBeAThreadAndWritesNothing)
{
    // The priorities fail with an ample size, and the sizes fail with a valid priority, so a case
    // can be refused for one reason only. The fourth area has enough bytes in total but starts one
    // byte off, and the bytes skipped to align it leave too little room.
    const struct {
        const char *what;
        unsigned int priority;
        int size;
        std::size_t offset;
    } cases[] = {
        {"priority 16", SCHED_PRIO_LEVELS, 256, 0},
        {"priority 255", 255, 256, 0},
        {"area one byte short", 7, smallest_area - 1, 0},
        {"area short after alignment", 7, smallest_area, 1},
        {"empty area", 7, 0, 0},
        {"negative size", 7, -8, 0},
    };
    for (const auto &c : cases) {
        StackArea &stack = area(256, c.offset);
        // The cast turns 255 into -1 where plain `char` is signed and leaves 255 where it is
        // unsigned; the call must refuse both.
        EXPECT_EQ(thread_create(stack.start, c.size, static_cast<char>(c.priority), 0, entry,
                                nullptr, "x"),
                  -EINVAL)
            << c.what;
        EXPECT_TRUE(stack.all_untouched()) << c.what;
        // The counters are not reset between cases, so zero here also shows that no earlier
        // refusal got as far as building a context or masking interrupts.
        EXPECT_EQ(arch_stub::stack_init_count, 0u) << c.what;
        EXPECT_EQ(arch_stub::mask_count, 0u) << c.what;
        EXPECT_EQ(sched_num_threads, 0) << c.what;
    }
}

/* An area that holds the control block and the first context but not the
 * port's reserve below them (the stack guard) is refused, untouched. */
TEST_F(ThreadCreateTest, RefusesAnAreaWithoutRoomForThePortsReserve)
{
    arch_stub::stack_reserved = 32;
    StackArea &stack = area(256);
    // One byte short of the 32 reserved; the call below adds that byte and succeeds, which pins
    // the limit exactly.
    EXPECT_EQ(thread_create(stack.start, smallest_area + 31, 7, 0, entry, nullptr, "x"), -EINVAL);
    EXPECT_TRUE(stack.all_untouched());
    EXPECT_GT(thread_create(stack.start, smallest_area + 32, 7, THREAD_CREATE_WOUT_YIELD, entry,
                            nullptr, "x"),
              0);
}

TEST_F(ThreadCreateTest, AcceptsTheLeastUrgentPriorityAndTheSmallestArea)
{
    StackArea &stack = area(smallest_area);
    const kernel_pid_t pid = thread_create(stack.start, smallest_area, THREAD_PRIORITY_MIN,
                                           THREAD_CREATE_WOUT_YIELD, entry, nullptr, "x");
    ASSERT_EQ(pid, KERNEL_PID_FIRST);
    EXPECT_EQ(thread_of(pid)->priority, THREAD_PRIORITY_MIN);
    EXPECT_GE(arch_stub::last_stack_init.stack_size, THREAD_ARCH_INITIAL_CONTEXT_MAX);
}

/* The layout for every misalignment of the area's start. */
TEST_F(ThreadCreateTest, AlignsTheStackAndPlacesTheControlBlockAboveIt)
{
    constexpr std::size_t pointer = alignof(void *);
    // Two pointer widths of offsets (0 to 15 with 8-byte pointers) also cover starts that are
    // pointer-aligned but lie differently against a wider boundary.
    for (std::size_t offset = 0; offset < 2 * pointer; ++offset) {
        reset_kernel();
        StackArea &stack = area(256, offset);
        const kernel_pid_t pid =
            thread_create(stack.start, 256, 7, THREAD_CREATE_WOUT_YIELD, entry, nullptr, "x");
        ASSERT_GT(pid, 0) << offset;
        thread_t *cb = thread_of(pid);
        char *cb_bytes = reinterpret_cast<char *>(cb);
        const char *area_end = stack.start + 256;

        EXPECT_EQ(reinterpret_cast<uintptr_t>(cb->stack_start) % pointer, 0u) << offset;
        EXPECT_GE(cb->stack_start, stack.start) << offset;
        // Only the bytes needed for alignment may be skipped: a start 3 bytes past an 8-byte
        // boundary moves up by 5.
        EXPECT_LT(cb->stack_start - stack.start, static_cast<std::ptrdiff_t>(pointer)) << offset;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(cb) % alignof(thread_t), 0u) << offset;
        EXPECT_LE(cb_bytes + sizeof(thread_t), area_end) << offset;
        EXPECT_LT(area_end - (cb_bytes + sizeof(thread_t)),
                  static_cast<std::ptrdiff_t>(alignof(thread_t)))
            << "the stack proper is all the area allows, offset " << offset;
        // The field keeps the size the caller passed, not what remains after alignment or below
        // the control block.
        EXPECT_EQ(cb->stack_size, 256) << offset;

        /* The first context is built in the stack proper, right below the block. */
        EXPECT_EQ(arch_stub::last_stack_init.stack_start, cb->stack_start) << offset;
        // The stack handed to the port ends exactly where the control block begins, so there is
        // neither a gap nor an overlap.
        EXPECT_EQ(cb->stack_start + arch_stub::last_stack_init.stack_size, cb_bytes) << offset;
        EXPECT_EQ(cb->sp, arch_stub::last_stack_init.sp) << offset;
    }
}

TEST_F(ThreadCreateTest, StackTestFillsTheFreeStackOtherwiseOnlyTheLowestWord)
{
    for (const int flags : {THREAD_CREATE_STACKTEST, 0}) {
        reset_kernel();
        StackArea &stack = area(256);
        const kernel_pid_t pid = thread_create(
            stack.start, 256, 7, flags | THREAD_CREATE_WOUT_YIELD, entry, nullptr, "x");
        ASSERT_GT(pid, 0);
        const thread_t *cb = thread_of(pid);
        // The first context lies from `sp` upwards, so the free stack that may hold the pattern
        // ends here.
        const char *free_top = cb->sp;
        if (flags) {
            EXPECT_TRUE(holds_own_addresses(cb->stack_start, free_top));
        }
        else {
            EXPECT_TRUE(holds_own_addresses(cb->stack_start, cb->stack_start + sizeof(uintptr_t)));
            for (const char *p = cb->stack_start + sizeof(uintptr_t); p < free_top; ++p) {
                // Without the cast, a signed `char` with its top bit set would compare as negative
                // and not match the unsigned fill value.
                ASSERT_EQ(static_cast<unsigned char>(*p), untouched)
                    << "byte " << (p - cb->stack_start);
            }
        }
    }
}

TEST_F(ThreadCreateTest, FillsTheControlBlock)
{
    StackArea &stack = area(256);
    static const char name[] = "worker";
    int arg = 0;
    const kernel_pid_t pid =
        thread_create(stack.start, 256, 4, THREAD_CREATE_WOUT_YIELD, entry, &arg, name);
    const thread_t *cb = thread_of(pid);
    EXPECT_EQ(cb->pid, pid);
    // Because only the pointer is kept, a name must stay valid for as long as the thread may be
    // looked up.
    EXPECT_EQ(cb->name, name) << "the pointer, not a copy";
    EXPECT_EQ(cb->priority, 4);
    EXPECT_EQ(cb->status, STATUS_PENDING);
    EXPECT_EQ(cb->wait_data, nullptr);
    EXPECT_EQ(cb->msg_waiters.next, nullptr);
    EXPECT_EQ(cb->msg_array, nullptr);
    EXPECT_EQ(cb->msg_queue.read_count, 0u);
    EXPECT_EQ(cb->msg_queue.write_count, 0u);
    EXPECT_EQ(cb->msg_queue.mask, 0xFFFFFFFFu);
    EXPECT_EQ(arch_stub::last_stack_init.task_func, &entry);
    EXPECT_EQ(arch_stub::last_stack_init.arg, &arg);
    EXPECT_EQ(sched_runqueues[4].next, &cb->rq_entry);
    EXPECT_EQ(arch_stub::primask, 0u) << "the caller's interrupt state is restored";
}

TEST_F(ThreadCreateTest, The33rdThreadGetsEOverflowAndChangesNothing)
{
    for (int i = 0; i < MAXTHREADS; ++i) {
        ASSERT_EQ(create(9), KERNEL_PID_FIRST + i);
    }
    StackArea &stack = area(256);
    // Copying the queue head before the failing call gives a value to compare with afterwards.
    const clist_node_t queue_before = sched_runqueues[9];
    EXPECT_EQ(thread_create(stack.start, 256, 9, THREAD_CREATE_WOUT_YIELD | THREAD_CREATE_STACKTEST,
                            entry, nullptr, "x"),
              -EOVERFLOW);
    EXPECT_EQ(sched_num_threads, MAXTHREADS);
    EXPECT_EQ(sched_runqueues[9].next, queue_before.next);
    EXPECT_EQ(arch_stub::stack_init_count, static_cast<unsigned>(MAXTHREADS));
    EXPECT_EQ(arch_stub::primask, 0u);
    for (kernel_pid_t pid = KERNEL_PID_FIRST; pid <= KERNEL_PID_LAST; ++pid) {
        EXPECT_EQ(thread_of(pid)->pid, pid);
    }
    // A caller must therefore expect the area to be overwritten even when creation fails with
    // `-EOVERFLOW`, unlike the `-EINVAL` refusals above.
    EXPECT_FALSE(stack.all_untouched()) << "the pattern is written before the search";
}

TEST_F(ThreadCreateTest, SleepingThreadIsCountedButNotQueued)
{
    const kernel_pid_t pid = create(5, THREAD_CREATE_SLEEPING);
    ASSERT_EQ(pid, KERNEL_PID_FIRST);
    EXPECT_EQ(sched_num_threads, 1);
    EXPECT_EQ(thread_of(pid)->status, STATUS_SLEEPING);
    EXPECT_EQ(sched_runqueues[5].next, nullptr);
}

TEST_F(ThreadCreateTest, IdentifiersAreReusedLowestFirst)
{
    // The four threads get identifiers 1 to 4, and the one of priority 3, a lower number being
    // more urgent, is number 2 and runs first.
    create(5);
    const kernel_pid_t second = create(3);
    create(5);
    create(THREAD_PRIORITY_IDLE);
    start();
    ASSERT_EQ(sched_active_pid, second);
    // The exiting thread has nothing to return to, so the stub throws; by then its identifier is
    // free and the count is down from 4 to 3.
    EXPECT_THROW(sched_task_exit(), arch_stub::ThreadingStarted);
    EXPECT_EQ(sched_num_threads, 3);
    EXPECT_EQ(create(5), second);
    // With 2 taken again, 1 to 4 are all in use and the next free identifier is 5; the argument 5
    // is the priority.
    EXPECT_EQ(create(5), 5);
}

/* A running thread of priority 7 creates one without flags. */
TEST_F(ThreadCreateTest, NewThreadRunsAtOnceOnlyWhenMoreUrgent)
{
    // Equal priority is the boundary case: a new thread of priority 7 has to wait behind its
    // creator.
    const struct {
        unsigned int priority;
        bool runs_at_once;
    } cases[] = {{3, true}, {7, false}, {9, false}};
    for (const auto &c : cases) {
        reset_kernel();
        create(THREAD_PRIORITY_IDLE);
        const kernel_pid_t creator = create(7);
        start();
        // Zero is no thread's identifier, so it still being there afterwards shows that the hook
        // did not run.
        kernel_pid_t active_on_return = 0;
        arch_stub::after_switch = [&] { active_on_return = sched_active_pid; };
        const kernel_pid_t made = create(c.priority, 0);
        // The hook refers to a local variable, so it is taken off before the assertion below can
        // leave the test early.
        arch_stub::after_switch = nullptr;
        ASSERT_GT(made, 0);
        EXPECT_EQ(sched_active_pid, c.runs_at_once ? made : creator) << c.priority;
        EXPECT_EQ(active_on_return, c.runs_at_once ? made : 0) << c.priority;
    }
}

TEST_F(ThreadCreateTest, AutoFreeFlagIsIgnored)
{
    const kernel_pid_t pid = create(6, THREAD_CREATE_WOUT_YIELD | THREAD_AUTO_FREE);
    EXPECT_EQ(thread_of(pid)->status, STATUS_PENDING);
    EXPECT_EQ(sched_runqueues[6].next, &thread_of(pid)->rq_entry);
}

using ThreadYieldTest = KernelTest;

TEST_F(ThreadYieldTest, OnlyThreadOfItsPriorityKeepsRunning)
{
    create(THREAD_PRIORITY_IDLE);
    const kernel_pid_t me = create(7);
    start();
    thread_yield();
    EXPECT_EQ(arch_stub::switch_count, 1u);
    EXPECT_EQ(sched_active_pid, me);
    EXPECT_EQ(thread_of(me)->status, STATUS_RUNNING);
}

TEST_F(ThreadYieldTest, EqualPriorityThreadsTakeTurnsInOrder)
{
    create(THREAD_PRIORITY_IDLE);
    const kernel_pid_t me = create(7);
    const kernel_pid_t a = create(7);
    const kernel_pid_t b = create(7);
    create(9);
    start();
    ASSERT_EQ(sched_active_pid, me);
    std::vector<kernel_pid_t> order;
    // Three yields bring the turn back to the first thread. The threads of priority 9 and idle do
    // not appear, as yielding passes the turn only within the caller's own priority.
    for (int i = 0; i < 3; ++i) {
        thread_yield();
        order.push_back(active_pid());
    }
    EXPECT_EQ(order, (std::vector<kernel_pid_t>{a, b, me}));
}

TEST_F(ThreadYieldTest, FromAHandlerRotatesTheInterruptedThreadAndSwitchesAfterIt)
{
    create(THREAD_PRIORITY_IDLE);
    const kernel_pid_t interrupted = create(7);
    const kernel_pid_t next = create(7);
    start();
    arch_stub::interrupt([&] {
        thread_yield();
        // Inside the handler the interrupted thread must still count as active; the switch follows
        // when the handler has returned.
        EXPECT_EQ(sched_active_pid, interrupted);
    });
    EXPECT_EQ(sched_active_pid, next);
    EXPECT_EQ(thread_of(interrupted)->status, STATUS_PENDING);
}

using KernelInitTest = KernelTest;

TEST_F(KernelInitTest, CreatesIdleAndMainAndStartsTheMainThread)
{
    EXPECT_THROW(kernel_init(), arch_stub::ThreadingStarted);
    EXPECT_EQ(arch_stub::primask_at_start, 1u) << "masked while the threads are created";
    EXPECT_EQ(sched_num_threads, 2);

    // The identifiers follow the order of creation, so idle has to be created before main to get
    // number 1.
    const struct {
        kernel_pid_t pid;
        unsigned int priority;
        const char *name;
        int stack_size;
    } expected[] = {
        {1, THREAD_PRIORITY_IDLE, "idle", THREAD_STACKSIZE_IDLE},
        {2, THREAD_PRIORITY_MAIN, "main", THREAD_STACKSIZE_MAIN},
    };
    for (const auto &e : expected) {
        const thread_t *t = thread_of(e.pid);
        ASSERT_NE(t, nullptr) << e.name;
        EXPECT_EQ(t->priority, e.priority) << e.name;
        EXPECT_STREQ(t->name, e.name);
        EXPECT_EQ(t->stack_size, e.stack_size) << e.name;
        // The control block sits at the top of the area, so its end minus the stack's start is the
        // whole area only if alignment costs nothing at either end.
        EXPECT_EQ(reinterpret_cast<char *>(const_cast<thread_t *>(t)) + sizeof(thread_t) -
                      t->stack_start,
                  e.stack_size)
            << "pointer-aligned area: nothing skipped, nothing left, " << e.name;
        // Both start-up threads must have been created with the stack-test pattern, which reaches
        // from the lowest word up to the saved context.
        EXPECT_TRUE(holds_own_addresses(t->stack_start, t->sp)) << e.name;
    }
    EXPECT_EQ(sched_active_pid, 2) << "main runs first";
    EXPECT_EQ(thread_of(1)->status, STATUS_PENDING);
}

TEST_F(KernelInitTest, IdleThreadAlwaysAsksForIdleSleep)
{
    struct StopIdle {};
    for (const int prevent : {0, 1}) {
        lpm_prevent_sleep = prevent;
        std::vector<lpm_mode_t> modes;
        arch_stub::on_lpm = [&](lpm_mode_t mode) {
            modes.push_back(mode);
            // The idle thread loops for ever, so the third request throws to get out of it; three
            // requests also show that it asks again after waking.
            if (modes.size() == 3) {
                throw StopIdle{};
            }
        };
        EXPECT_THROW(idle_thread(nullptr), StopIdle);
        EXPECT_EQ(modes, (std::vector<lpm_mode_t>{LPM_IDLE, LPM_IDLE, LPM_IDLE})) << prevent;
    }
    // The variable is global and the last round left it at 1, which would carry over into later
    // tests.
    lpm_prevent_sleep = 0;
}

}
