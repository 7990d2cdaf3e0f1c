/*
 * The mutex's state table, the priority order of its waiters, hand-over on
 * unlock (from threads and from handlers), and the wait-list insertion.
 */
#include "kernel_fixture.h"

#include <vector>

#include "irq.h"
#include "mutex.h"

namespace {

// This all-ones pointer is what queue.next holds while the mutex is locked and nobody waits. Null
// means unlocked, and other values point to the first waiter's node. It is a marker, not a node,
// so a walk has to stop at it before dereferencing.
list_node_t *const locked = reinterpret_cast<list_node_t *>(UINTPTR_MAX);

class MutexTest : public KernelTest {
  protected:
    void SetUp() override
    {
        KernelTest::SetUp();
        // With idle already running, a thread that blocks on the mutex leaves another one to
        // switch to.
        idle_ = create(THREAD_PRIORITY_IDLE);
        start();
    }

    /* A new thread of `priority` runs (it is more urgent than idle) and
     * blocks on the mutex; idle runs again. */
    kernel_pid_t block_new_thread(unsigned int priority)
    {
        // The mutex must already be locked, or mutex_lock below would take it instead of blocking.
        // The whole test shares one host stack, so mutex_lock returns here even though its thread
        // is now blocked, and the code after it acts as idle.
        const kernel_pid_t pid = create(priority, 0);
        EXPECT_EQ(sched_active_pid, pid);
        mutex_lock(&mutex_);
        EXPECT_EQ(thread_of(pid)->status, STATUS_MUTEX_BLOCKED);
        EXPECT_EQ(sched_active_pid, idle_);
        return pid;
    }

    /* Priorities of the waiters, first to last. */
    std::vector<unsigned int> waiter_priorities() const
    {
        std::vector<unsigned int> out;
        // Both end conditions are needed: a list of waiters ends in null, while a locked mutex
        // without waiters holds the marker and gives an empty result.
        for (list_node_t *n = mutex_.queue.next; n != nullptr && n != locked; n = n->next) {
            // Waiters are linked through rq_entry, the same node the run queues use, so a thread
            // can be in only one of the two at a time.
            out.push_back(container_of(n, thread_t, rq_entry)->priority);
        }
        return out;
    }

    mutex_t mutex_ = MUTEX_INIT;
    kernel_pid_t idle_ = 0;
};

TEST_F(MutexTest, StateTableWithoutWaiters)
{
    mutex_unlock(&mutex_);
    EXPECT_EQ(mutex_.queue.next, nullptr) << "unlocking an unlocked mutex does nothing";

    // A second argument of 1 asks to block if necessary, 0 only tries. The result is 1 when the
    // mutex was taken and 0 when it was not.
    EXPECT_EQ(_mutex_lock(&mutex_, 1), 1);
    EXPECT_EQ(mutex_.queue.next, locked);
    EXPECT_EQ(_mutex_lock(&mutex_, 0), 0);
    EXPECT_EQ(mutex_.queue.next, locked);

    mutex_unlock(&mutex_);
    EXPECT_EQ(mutex_.queue.next, nullptr);
    EXPECT_EQ(_mutex_lock(&mutex_, 0), 1);
    EXPECT_EQ(mutex_.queue.next, locked);

    EXPECT_EQ(arch_stub::yield_count, 0u) << "no path without waiters switches";
    EXPECT_EQ(arch_stub::primask, 0u);
}

TEST_F(MutexTest, WaitersQueueByPriorityAndAreWokenInThatOrder)
{
    mutex_lock(&mutex_);
    // Arrival order is 9, 4, 9 and queue order is 4, 9, 9: the 4 overtakes the waiting 9, and the
    // later 9 goes behind the earlier one. The identifiers tell the two threads of priority 9
    // apart.
    const kernel_pid_t first9 = block_new_thread(9);
    const kernel_pid_t only4 = block_new_thread(4);
    const kernel_pid_t second9 = block_new_thread(9);
    EXPECT_EQ(waiter_priorities(), (std::vector<unsigned int>{4, 9, 9}));
    // A failed try must leave the list as it was, without queueing the caller.
    EXPECT_EQ(_mutex_lock(&mutex_, 0), 0);
    EXPECT_EQ(waiter_priorities(), (std::vector<unsigned int>{4, 9, 9}));

    std::vector<kernel_pid_t> woken;
    for (int i = 0; i < 3; ++i) {
        // From the second pass on, idle unlocks while the thread that was handed the mutex sleeps,
        // so this relies on unlocking not being tied to the holder.
        mutex_unlock(&mutex_);
        /* Each woken thread is more urgent than idle and runs at once. */
        woken.push_back(active_pid());
        EXPECT_EQ(thread_of(sched_active_pid)->status, STATUS_RUNNING);
        // Sleeping takes the woken thread off its run queue so that idle runs again. Otherwise the
        // second thread of priority 9 would only become pending behind the first and would not be
        // seen as active after its unlock.
        sched_set_status(active_thread(), STATUS_SLEEPING);
        sched_run();
    }
    EXPECT_EQ(woken, (std::vector<kernel_pid_t>{only4, first9, second9}));

    EXPECT_EQ(mutex_.queue.next, locked) << "the last woken thread holds it";
    EXPECT_EQ(_mutex_lock(&mutex_, 0), 0);
}

TEST_F(MutexTest, LastWaiterWokenLeavesItLockedSoTheNextLockerBlocks)
{
    mutex_lock(&mutex_);
    const kernel_pid_t holder_to_be = block_new_thread(5);
    mutex_unlock(&mutex_);
    ASSERT_EQ(sched_active_pid, holder_to_be);
    EXPECT_EQ(mutex_.queue.next, locked);

    // The new holder goes to sleep without unlocking, so the next locker can block only if the
    // hand-over really kept the mutex locked.
    sched_set_status(active_thread(), STATUS_SLEEPING);
    sched_run();
    const kernel_pid_t next_locker = block_new_thread(6);
    EXPECT_EQ(waiter_priorities(), (std::vector<unsigned int>{6}));

    mutex_unlock(&mutex_);
    EXPECT_EQ(sched_active_pid, next_locker);
}

/* A handler hands the mutex to a waiter of priority 5 while a thread of the
 * given priority runs; a switch is due only if that one is less urgent. */
class MutexHandlerUnlockTest : public MutexTest,
                               public ::testing::WithParamInterface<unsigned int> {};

TEST_P(MutexHandlerUnlockTest, RequestsASwitchOnlyForAMoreUrgentWaiter)
{
    // A larger number is less urgent: 7 > 5 makes a switch due, while 5 and 3 do not. An equal
    // priority does not preempt.
    const bool request_due = GetParam() > 5;
    mutex_lock(&mutex_);
    const kernel_pid_t waiter = block_new_thread(5);
    // It is created after the waiter has blocked, so idle is what it displaces and the waiter
    // stays in the mutex's queue.
    const kernel_pid_t interrupted = create(GetParam(), 0);
    ASSERT_EQ(sched_active_pid, interrupted);

    // 99 is neither expected outcome, so a handler that did not run would fail the test.
    unsigned int request = 99;
    arch_stub::interrupt([&] {
        mutex_unlock(&mutex_);
        // The request is sampled inside the handler because the switch on the way out clears it.
        request = sched_context_switch_request;
    });
    EXPECT_EQ(request, request_due ? 1u : 0u);
    // The waiter becomes runnable in all cases. For 7 it is already running after the handler, for
    // 5 and 3 it stays pending behind the interrupted thread.
    EXPECT_EQ(thread_of(waiter)->status, request_due ? STATUS_RUNNING : STATUS_PENDING);
    EXPECT_EQ(sched_active_pid, request_due ? waiter : interrupted);
}

INSTANTIATE_TEST_SUITE_P(InterruptedPriority, MutexHandlerUnlockTest,
                         ::testing::Values(7u, 5u, 3u));

TEST_F(MutexTest, WakeUpBeforeTheLockersSwitchLetsItContinueHoldingTheMutex)
{
    mutex_lock(&mutex_);
    const kernel_pid_t locker = create(4, 0);
    ASSERT_EQ(sched_active_pid, locker);
    /* The unlock is taken as the locker lifts its mask, before its switch. */
    arch_stub::pending_interrupt = [&] { mutex_unlock(&mutex_); };
    // The locker has queued itself as blocked when the handler's unlock picks it as the waiter and
    // makes it runnable again. The switch that follows must therefore find it still eligible, and
    // the call returns with the mutex held.
    mutex_lock(&mutex_);
    EXPECT_EQ(sched_active_pid, locker);
    EXPECT_GE(thread_of(locker)->status, STATUS_ON_RUNQUEUE) << "running or pending alike";
    EXPECT_EQ(mutex_.queue.next, locked);
    // The wake-up must also have linked the thread back into the queue of its level, since a
    // runnable status alone would not let it be chosen.
    EXPECT_EQ(sched_runqueues[4].next, &thread_of(locker)->rq_entry);
}

/* A timed waiter giving up: any one of the waiters leaves, the others keep
 * their order, and a mutex left without waiters stays locked. */
TEST_F(MutexTest, CancelledWaitLeavesTheOthersInOrder)
{
    mutex_lock(&mutex_);
    const kernel_pid_t w4 = block_new_thread(4);
    const kernel_pid_t w7 = block_new_thread(7);
    const kernel_pid_t w9 = block_new_thread(9);
    const struct {
        kernel_pid_t pid;
        // Starting from 4, 7, 9, the steps remove the middle waiter, then the last, then the only
        // one left, which covers the different ways of unlinking a node.
        std::vector<unsigned int> left;
    } steps[] = {{w7, {4, 9}}, {w9, {4}}, {w4, {}}};
    for (const auto &step : steps) {
        unsigned int state = irq_disable();
        EXPECT_EQ(_mutex_cancel_wait(&mutex_, thread_of(step.pid)), 1);
        irq_restore(state);
        // Pending rather than running: the cancel makes the thread runnable but leaves the switch
        // to its caller.
        EXPECT_EQ(thread_of(step.pid)->status, STATUS_PENDING);
        EXPECT_EQ(waiter_priorities(), step.left);
    }
    EXPECT_EQ(mutex_.queue.next, locked) << "held still, by whoever held it";
    // The queue now holds the marker and the other mutex holds null, so the search has to cope
    // with both kinds of empty list and answer 0.
    EXPECT_EQ(_mutex_cancel_wait(&mutex_, thread_of(w4)), 0) << "not waiting any more";
    mutex_t other = MUTEX_INIT;
    EXPECT_EQ(_mutex_cancel_wait(&other, thread_of(w4)), 0);
}

/* thread_add_to_list into a list of the given priorities. */
TEST(ThreadAddToList, InsertsBehindEveryWaiterOfItsPriority)
{
    const struct {
        std::vector<unsigned int> before;
        unsigned int priority;
        // The expected index is the number of entries with a priority value not above the new one:
        // in 3, 7, 7 a 5 lands at 1, another 7 at 3 and a 0 at 0.
        std::size_t position;
    } cases[] = {
        {{}, 7, 0}, {{3, 7, 7}, 7, 3}, {{3, 7, 7}, 5, 1}, {{3, 7, 7}, 0, 0}, {{3, 7, 7}, 15, 3},
    };
    for (const auto &c : cases) {
        // The vector gets its full size up front because the list keeps pointers into its
        // elements, and growing it would move them.
        std::vector<thread_t> threads(c.before.size() + 1);
        list_node_t head{nullptr};
        for (std::size_t i = 0; i < c.before.size(); ++i) {
            // The status has to be off the run queues before the insertion, since
            // thread_add_to_list asserts on a thread that is still on one.
            threads[i].status = STATUS_MUTEX_BLOCKED;
            threads[i].priority = static_cast<uint8_t>(c.before[i]);
            thread_add_to_list(&head, &threads[i]);
        }
        thread_t &added = threads.back();
        added.status = STATUS_MUTEX_BLOCKED;
        added.priority = static_cast<uint8_t>(c.priority);
        thread_add_to_list(&head, &added);

        std::vector<thread_t *> order;
        for (list_node_t *n = head.next; n != nullptr; n = n->next) {
            order.push_back(container_of(n, thread_t, rq_entry));
        }
        // A fatal check, because a shorter list would make the indexing below run out of bounds.
        ASSERT_EQ(order.size(), threads.size());
        EXPECT_EQ(order[c.position], &added) << "priority " << c.priority;
        // j advances only past the threads that were there before, so it skips the added one and
        // compares the rest in their original order.
        for (std::size_t i = 0, j = 0; i < order.size(); ++i) {
            if (i != c.position) {
                EXPECT_EQ(order[i], &threads[j++]) << "the others keep their order";
            }
        }
    }
}

}
