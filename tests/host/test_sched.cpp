/*
 * The scheduler's decisions: which thread sched_run() chooses, how statuses
 * move threads on and off the run queues, when sched_switch() switches or
 * defers, and how sched_task_exit() ends a thread.
 */
#include "kernel_fixture.h"

namespace {

using SchedTest = KernelTest;

TEST_F(SchedTest, OnlyTheIdleThreadRunnableIsChosen)
{
    const kernel_pid_t idle = create(THREAD_PRIORITY_IDLE);
    // sched_run returns 1 when the active thread changed and 0 when the choice stayed the same.
    EXPECT_EQ(sched_run(), 1);
    EXPECT_EQ(active_thread(), thread_of(idle));
    EXPECT_EQ(sched_active_pid, idle);
    EXPECT_EQ(thread_of(idle)->status, STATUS_RUNNING);
}

TEST_F(SchedTest, ChoosingTheActiveThreadAgainChangesNothingButTheRequest)
{
    const kernel_pid_t first = create(7);
    const kernel_pid_t second = create(7);
    create(THREAD_PRIORITY_IDLE);
    ASSERT_EQ(sched_run(), 1);
    EXPECT_EQ(sched_active_pid, first) << "the first created of a priority runs first";

    // The request is set by hand to show that sched_run consumes it even when it switches nothing.
    // A leftover request would ask for another switch later.
    sched_context_switch_request = 1;
    EXPECT_EQ(sched_run(), 0);
    EXPECT_EQ(sched_context_switch_request, 0u);
    EXPECT_EQ(sched_active_pid, first);
    EXPECT_EQ(thread_of(first)->status, STATUS_RUNNING);
    EXPECT_EQ(thread_of(second)->status, STATUS_PENDING);
}

TEST_F(SchedTest, MoreUrgentPendingThreadDemotesTheRunningOne)
{
    const kernel_pid_t low = create(9);
    start();
    // Creating the thread only makes it pending here; the running thread of priority 9 keeps the
    // processor until sched_run compares them.
    const kernel_pid_t high = create(2);
    EXPECT_EQ(sched_run(), 1);
    EXPECT_EQ(sched_active_pid, high);
    EXPECT_EQ(thread_of(high)->status, STATUS_RUNNING);
    EXPECT_EQ(thread_of(low)->status, STATUS_PENDING);
}

TEST_F(SchedTest, BlockedThreadKeepsItsStatusWhenAnotherIsChosen)
{
    const kernel_pid_t idle = create(THREAD_PRIORITY_IDLE);
    const kernel_pid_t worker = create(5);
    start();
    // Setting the status takes the worker off its run queue but does not switch. In sched_run only
    // a running thread may be demoted to pending; a blocked one turned pending would claim to be
    // runnable without being linked.
    sched_set_status(thread_of(worker), STATUS_MUTEX_BLOCKED);
    EXPECT_EQ(sched_run(), 1);
    EXPECT_EQ(sched_active_pid, idle);
    EXPECT_EQ(thread_of(worker)->status, STATUS_MUTEX_BLOCKED);
}

TEST_F(SchedTest, SetStatusLinksExactlyTheOnQueueStatuses)
{
    const kernel_pid_t pid = create(4, THREAD_CREATE_SLEEPING);
    thread_t *t = thread_of(pid);
    // A run queue is a circular list: its head is null when empty, and a single entry points to
    // itself, which is what the checks on rq_entry.next rely on.
    clist_node_t &queue = sched_runqueues[4];
    ASSERT_EQ(queue.next, nullptr);

    // Sleeping to blocked moves between two statuses that are both off the queues, so nothing may
    // be linked.
    sched_set_status(t, STATUS_MBOX_BLOCKED);
    EXPECT_EQ(queue.next, nullptr) << "status 8 is off the run queues";

    sched_set_status(t, STATUS_PENDING);
    EXPECT_EQ(queue.next, &t->rq_entry);
    EXPECT_EQ(t->rq_entry.next, &t->rq_entry);

    /* Between on-queue statuses only the status changes: no second link. */
    sched_set_status(t, STATUS_RUNNING);
    sched_set_status(t, STATUS_PENDING);
    EXPECT_EQ(queue.next, &t->rq_entry);
    EXPECT_EQ(t->rq_entry.next, &t->rq_entry);
    EXPECT_EQ(t->status, STATUS_PENDING);

    // Removing the only entry must reset the head to null and not leave it pointing at the removed
    // thread.
    sched_set_status(t, STATUS_SLEEPING);
    EXPECT_EQ(queue.next, nullptr);
    EXPECT_EQ(t->status, STATUS_SLEEPING);
}

TEST_F(SchedTest, EmptiedQueueIsSkippedAndARefilledOneChosenAgain)
{
    const kernel_pid_t idle = create(THREAD_PRIORITY_IDLE);
    const kernel_pid_t worker = create(3);
    start();
    ASSERT_EQ(sched_active_pid, worker);

    sched_set_status(thread_of(worker), STATUS_SLEEPING);
    sched_run();
    EXPECT_EQ(sched_active_pid, idle) << "level 3 must no longer count as runnable";

    // Filling the queue again must also make level 3 count as runnable again, or idle would stay
    // chosen although a more urgent thread is linked.
    sched_set_status(thread_of(worker), STATUS_PENDING);
    sched_run();
    EXPECT_EQ(sched_active_pid, worker);
}

/* sched_switch(other_prio) against the running thread's state. */
struct SwitchCase {
    // Serves as the test name suffix as well as the printed value, so it must be unique and made
    // of letters and digits.
    const char *what;
    // True when the running thread has blocked but no other thread has been chosen yet.
    bool running_blocked;
    // Priority of the thread that became runnable, compared with the running thread's 7; smaller
    // is more urgent.
    unsigned int other_prio;
    bool switches;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// SwitchCase. Without it a failure would print the raw bytes of the struct.
void PrintTo(const SwitchCase &c, std::ostream *os)
{
    *os << c.what;
}

class SchedSwitchTest : public KernelTest, public ::testing::WithParamInterface<SwitchCase> {
  protected:
    /* The running thread has priority 7, the idle thread is pending. */
    void SetUp() override
    {
        KernelTest::SetUp();
        create(THREAD_PRIORITY_IDLE);
        running_ = create(7);
        start();
        if (GetParam().running_blocked) {
            // This comes after start() on purpose: the thread is still the active one but has left
            // its run queue, the state between blocking and the switch.
            sched_set_status(thread_of(running_), STATUS_MUTEX_BLOCKED);
        }
    }

    kernel_pid_t running_ = 0;
};

TEST_P(SchedSwitchTest, InThreadCodeYieldsOnlyWhenDue)
{
    // In thread code the switch happens at once through a yield, so no request may be left behind.
    sched_switch(static_cast<uint16_t>(GetParam().other_prio));
    EXPECT_EQ(arch_stub::yield_count, GetParam().switches ? 1u : 0u);
    EXPECT_EQ(sched_context_switch_request, 0u);
}

TEST_P(SchedSwitchTest, InAHandlerOnlyRequestsTheSwitch)
{
    // 99 differs from both expected values, so the check below also proves that the handler ran.
    unsigned int request_in_handler = 99;
    arch_stub::interrupt([&] {
        sched_switch(static_cast<uint16_t>(GetParam().other_prio));
        EXPECT_EQ(arch_stub::yield_count, 0u) << "no switch from inside a handler";
        request_in_handler = sched_context_switch_request;
    });
    EXPECT_EQ(request_in_handler, GetParam().switches ? 1u : 0u);
    EXPECT_EQ(sched_context_switch_request, 0u) << "the switch on the way out clears it";
}

INSTANTIATE_TEST_SUITE_P(Cases, SchedSwitchTest,
                         ::testing::Values(SwitchCase{"EqualPriority", false, 7, false},
                                           SwitchCase{"LessUrgent", false, 9, false},
                                           SwitchCase{"MoreUrgent", false, 3, true},
                                           SwitchCase{"RunningBlockedLessUrgent", true, 15, true},
                                           SwitchCase{"RunningBlockedMoreUrgent", true, 0, true}),
                         [](const auto &info) { return info.param.what; });

TEST_F(SchedTest, WakingAMoreUrgentThreadFromAHandlerSwitchesOnItsWayOut)
{
    create(THREAD_PRIORITY_IDLE);
    const kernel_pid_t interrupted = create(7);
    const kernel_pid_t woken = create(3, THREAD_CREATE_SLEEPING);
    start();

    arch_stub::interrupt([&] {
        // The thread must be on its run queue before the switch is requested: sched_switch only
        // decides from the priority it is given, and the choice on the way out is made from the
        // queues.
        sched_set_status(thread_of(woken), STATUS_PENDING);
        sched_switch(3);
        EXPECT_EQ(sched_active_pid, interrupted) << "nothing switches inside the handler";
    });
    EXPECT_EQ(sched_active_pid, woken);
    EXPECT_EQ(thread_of(interrupted)->status, STATUS_PENDING);
    EXPECT_EQ(sched_context_switch_request, 0u);
}

TEST_F(SchedTest, WakingAThreadWhileNoneIsActiveLeavesTheChoiceToTheNextSwitch)
{
    create(THREAD_PRIORITY_IDLE);
    const kernel_pid_t woken = create(3, THREAD_CREATE_SLEEPING);
    start();
    // With no active thread there is no priority to compare with, so sched_switch has to handle
    // null and leave the request at 0. The woken thread is still found later because it is already
    // queued.
    sched_active_thread = nullptr; /* a thread has just ended */

    arch_stub::interrupt([&] {
        sched_set_status(thread_of(woken), STATUS_PENDING);
        sched_switch(3);
        EXPECT_EQ(sched_context_switch_request, 0u);
    });
    EXPECT_EQ(arch_stub::yield_count, 0u);
    sched_run();
    EXPECT_EQ(sched_active_pid, woken);
}

TEST_F(SchedTest, TaskExitFreesTheIdentifierAndChoosesWithoutDemoting)
{
    const kernel_pid_t idle = create(THREAD_PRIORITY_IDLE);
    const kernel_pid_t ending = create(7);
    const kernel_pid_t other = create(7);
    start();
    ASSERT_EQ(sched_active_pid, ending);
    // The block is kept by pointer because the exit clears the entry in sched_threads, through
    // which it could no longer be reached.
    thread_t *block = thread_of(ending);

    // Ending a thread does not return to it. On the host, the start of the next thread is an
    // exception, which brings control back to the test.
    EXPECT_THROW(sched_task_exit(), arch_stub::ThreadingStarted);

    EXPECT_EQ(sched_threads[ending], nullptr);
    // Three threads were created and one has ended, leaving idle and the other thread of priority
    // 7.
    EXPECT_EQ(sched_num_threads, 2);
    // Stopped must survive the choice of the next thread; demoting the ended one to pending would
    // make it look runnable.
    EXPECT_EQ(block->status, STATUS_STOPPED);
    EXPECT_EQ(arch_stub::primask_at_start, 1u) << "masked until the next thread runs";
    EXPECT_EQ(sched_active_pid, other);
    EXPECT_EQ(thread_of(idle)->status, STATUS_PENDING);
    // The ended thread was ahead of this one at level 7 and must be unlinked, which leaves the
    // other thread as the head.
    EXPECT_EQ(sched_runqueues[7].next, &thread_of(other)->rq_entry);
}

}
