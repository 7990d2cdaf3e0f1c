/*
 * The timer service over a stand-in clock: exact conversions, the pending
 * list (deadline order, equal deadlines in setting order, re-arming, the
 * alarm always at the head), expiry passes with callbacks that change the
 * list, periodic timers without drift, and a timed mutex wait that gives up
 * and leaves the other waiters in place.
 */
#include "kernel_fixture.h"

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <functional>
#include <new>
#include <unistd.h>
#include <string>
#include <vector>

#include "fake_timer_arch.h"
#include "mutex.h"
#include "timer.h"

namespace {

class TimerTest : public KernelTest {
  protected:
    void SetUp() override
    {
        KernelTest::SetUp();
        fake_timer::reset();
        fired.clear();
        for (auto &t : timers) {
            /* Whatever a test left listed goes. */
            (void)timer_remove(&t);
        }
        for (std::size_t i = 0; i < std::size(timers); ++i) {
            ASSERT_EQ(timer_init(&timers[i], record, &names[i]), 0);
        }
        fake_timer::alarm.reset();
    }

    void TearDown() override
    {
        for (auto &t : timers) {
            (void)timer_remove(&t);
        }
        KernelTest::TearDown();
    }

    static void record(void *arg)
    {
        fired.push_back(*static_cast<std::string *>(arg));
    }

    static inline std::vector<std::string> fired;
    std::string names[6] = {"a", "b", "c", "d", "e", "f"};
    tarn_timer_t timers[6];
};

TEST(TimerClock, ConversionsAreExact)
{
    const struct {
        uint64_t ticks, us_down;
    } to_us[] = {
        {0, 0},
        {1, 30},
        {511, 15594},
        {512, 15625},
        {32768, 1000000},
        {(uint64_t{1} << 24), 512000000},
        {(uint64_t{1} << 40) + 1, 33554432000030},
    };
    for (const auto &c : to_us) {
        EXPECT_EQ(timer_us_from_ticks(c.ticks), c.us_down) << c.ticks;
    }
    const struct {
        uint64_t us, ticks_up;
    } to_ticks[] = {
        {0, 0},       {1, 1},           {30, 1},        {31, 2},
        {15625, 512}, {1000000, 32768}, {100000, 3277}, {UINT64_MAX, 604462909807314588},
    };
    for (const auto &c : to_ticks) {
        EXPECT_EQ(timer_ticks_from_us(c.us), c.ticks_up) << c.us;
    }
    /* Every tick survives the round trip, across several 512-tick blocks. */
    for (uint64_t t = 0; t < 3000; ++t) {
        ASSERT_EQ(timer_ticks_from_us(timer_us_from_ticks(t)), t);
    }
}

TEST_F(TimerTest, ListKeepsDeadlineOrderAndTheAlarmOnTheHead)
{
    fake_timer::now = 1000;
    ASSERT_EQ(timer_set(&timers[0], 10000), 0); /* tick 1328 */
    EXPECT_EQ(fake_timer::alarm, 1328u);
    timer_set_at(&timers[1], timer_us_from_ticks(1200));
    EXPECT_EQ(fake_timer::alarm, 1200u) << "an earlier timer takes the alarm";
    timer_set_at(&timers[2], timer_us_from_ticks(1328));
    timer_set_at(&timers[3], timer_us_from_ticks(1328));
    timer_set(&timers[0], 10000); /* re-armed: behind c and d */
    EXPECT_EQ(timer_remove(&timers[1]), 0);
    EXPECT_EQ(fake_timer::alarm, 1328u) << "removing the head moves the alarm";
    fake_timer::run_until(1328);
    EXPECT_EQ(fired, (std::vector<std::string>{"c", "d", "a"}));
    EXPECT_FALSE(fake_timer::alarm) << "nothing left, no alarm";
    EXPECT_EQ(timer_remove(&timers[0]), -ENOENT);
}

TEST_F(TimerTest, ReArmingNeverQueuesTwice)
{
    for (int i = 0; i < 3; ++i) {
        timer_set(&timers[0], 1000 * (i + 1));
    }
    timer_set_periodic(&timers[0], 500);
    timer_set(&timers[0], 2000);
    EXPECT_EQ(timer_remove(&timers[0]), 0);
    EXPECT_EQ(timer_remove(&timers[0]), -ENOENT);
    EXPECT_FALSE(fake_timer::alarm);
    EXPECT_EQ(timer_init(&timers[1], nullptr, nullptr), -EINVAL);
    timer_set(&timers[1], 5);
    EXPECT_EQ(timer_init(&timers[1], record, &names[1]), -EBUSY);
    EXPECT_EQ(timer_is_set(&timers[1]), 1);
}

/* A timer whose memory holds garbage is refused or ignored, never linked
 * into the list twice or unlinked from it wrongly. */
TEST_F(TimerTest, GarbageTimerCannotCorruptTheList)
{
    timer_set(&timers[0], 1000);
    tarn_timer_t garbage;
    std::memset(&garbage, 0xA5, sizeof(garbage));
    garbage.parent = &timers[0];
    EXPECT_EQ(timer_remove(&garbage), -ENOENT);
    EXPECT_EQ(timer_is_set(&garbage), 0);
    EXPECT_EQ(timer_init(&garbage, record, &names[5]), 0);
    EXPECT_EQ(timer_is_set(&timers[0]), 1);
    fake_timer::run_until(100000);
    EXPECT_EQ(fired, (std::vector<std::string>{"a"}));
}

struct Chain {
    tarn_timer_t *self, *other;
    std::vector<std::string> *log;
    int runs;
};

TEST_F(TimerTest, CallbacksChangeTheListDuringAPass)
{
    /* Due together: the first removes the third and re-arms itself for a
     * time already reached, which runs in a later pass, not this one: a
     * whole tick later, so that threads run in between. */
    static Chain chain;
    chain = {&timers[0], &timers[2], &fired, 0};
    tarn_timer_t &first = timers[0];
    timer_init(
        &first,
        [](void *arg) {
            auto *c = static_cast<Chain *>(arg);
            c->log->push_back("first");
            if (++c->runs < 3) {
                timer_remove(c->other);
                timer_set(c->self, 0);
            }
        },
        &chain);
    timer_set_at(&first, timer_us_from_ticks(100));
    timer_set_at(&timers[1], timer_us_from_ticks(100));
    timer_set_at(&timers[2], timer_us_from_ticks(100));
    fake_timer::run_until(100);
    EXPECT_EQ(fired, (std::vector<std::string>{"first", "b"}));
    EXPECT_EQ(*fake_timer::alarm, 102u) << "the next pass waits for a whole tick";
    fake_timer::run_until(104);
    EXPECT_EQ(fired, (std::vector<std::string>{"first", "b", "first", "first"}));
    EXPECT_EQ(fake_timer::alarm_passes, 3u) << "one pass per re-arm: each pass ends";
}

TEST_F(TimerTest, PeriodicExpiriesDoNotDrift)
{
    /* 100 ms is 3276.8 ticks: rounding each period would drift by a tick
     * every five periods. */
    static std::vector<uint64_t> at;
    at.clear();
    fake_timer::now = 7;
    timer_init(
        &timers[0], [](void *) { at.push_back(fake_timer::now); }, nullptr);
    timer_set_periodic(&timers[0], 100000);
    for (uint64_t n = 1; n <= 1000; ++n) {
        /* Late callbacks: time runs a little past each expiry. */
        fake_timer::run_until(*fake_timer::alarm + n % 7);
    }
    ASSERT_EQ(at.size(), 1000u);
    for (uint64_t n = 1; n <= 1000; ++n) {
        const uint64_t exact_up = 7 + (n * 3276800 + 999) / 1000;
        ASSERT_GE(at[n - 1], exact_up) << n;
        ASSERT_LE(at[n - 1], exact_up + 6) << n;
    }
    EXPECT_EQ(*fake_timer::alarm, 7 + 3276800u + 3277) << "the 1001st is due exactly on time";
}

TEST_F(TimerTest, MissedPeriodsRunOnceAndAreCounted)
{
    static std::vector<uint64_t> at;
    at.clear();
    timer_init(
        &timers[0], [](void *) { at.push_back(fake_timer::now); }, nullptr);
    timer_set_periodic(&timers[0], 15625); /* 512 ticks */
    fake_timer::now = 512 * 3 + 10;        /* three expiries due */
    fake_timer::run_until(512 * 3 + 10);
    EXPECT_EQ(at.size(), 1u);
    EXPECT_EQ(timer_missed(&timers[0]), 2u);
    EXPECT_EQ(timer_missed(&timers[0]), 0u) << "the count restarts";
    EXPECT_EQ(*fake_timer::alarm, 512u * 4) << "on the grid it was set on";
    /* 100 ms = 3276.8 ticks: the grid keeps its fraction across a skip. */
    timer_set_periodic(&timers[0], 100000);
    fake_timer::now += 3276 * 5 + 100; /* expiries 1 to 5 due */
    fake_timer::run_until(fake_timer::now);
    EXPECT_EQ(timer_missed(&timers[0]), 4u);
    EXPECT_EQ(*fake_timer::alarm, 512u * 3 + 10 + 19661) << "expiry 6 at 19660.8 ticks, rounded up";
}

TEST_F(TimerTest, PeriodsBelowATickAreRefused)
{
    for (uint64_t period : {1, 10, 27, 29, 30, 31, 61}) {
        EXPECT_EQ(timer_set_periodic(&timers[0], period), -EINVAL) << period;
    }
    EXPECT_EQ(timer_is_set(&timers[0]), 0);
    EXPECT_EQ(timer_set_periodic(&timers[0], TIMER_PERIOD_MIN_US), 0);
    EXPECT_EQ(*fake_timer::alarm, 3u) << "62 us is 2.03 ticks";
}

/* The shortest period, whose callback runs for three ticks: each pass runs it
 * once, skips what it missed, and the next pass waits for a later tick, so
 * the time between passes is never zero. */
TEST_F(TimerTest, ACallbackLongerThanItsPeriodLeavesTimeBetweenPasses)
{
    static unsigned runs;
    runs = 0;
    timer_init(
        &timers[0],
        [](void *) {
            ++runs;
            fake_timer::now += 3;
        },
        nullptr);
    timer_set_periodic(&timers[0], TIMER_PERIOD_MIN_US);
    for (int pass = 0; pass < 50; ++pass) {
        const uint64_t before = fake_timer::now;
        ASSERT_TRUE(fake_timer::alarm);
        ASSERT_GT(*fake_timer::alarm, before) << "a pass due at once: threads would never run";
        fake_timer::run_until(*fake_timer::alarm);
    }
    EXPECT_EQ(runs, 50u);
    EXPECT_GT(timer_missed(&timers[0]), 50u);
}

/* Timers due together whose pass outlasts their period, in two groups a
 * tick apart: each pass finds the other group due already. Every pass must
 * still be followed by a whole tick for threads, and every timer keeps
 * running, counting what it missed. */
TEST_F(TimerTest, PassesOverManyDueTimersLeaveATickBetweenThem)
{
    static unsigned runs[12];
    std::fill(std::begin(runs), std::end(runs), 0u);
    tarn_timer_t group[12];
    for (unsigned i = 0; i < 12; ++i) {
        timer_init(
            &group[i],
            [](void *arg) {
                ++*static_cast<unsigned *>(arg);
                fake_timer::now += 1; /* a tick of work each */
            },
            &runs[i]);
        fake_timer::now = i % 2;
        timer_set_periodic(&group[i], TIMER_PERIOD_MIN_US);
    }
    for (int pass = 0; pass < 40; ++pass) {
        ASSERT_TRUE(fake_timer::alarm);
        fake_timer::run_until(*fake_timer::alarm);
        ASSERT_GE(*fake_timer::alarm, fake_timer::now + 2) << "pass " << pass;
    }
    for (unsigned i = 0; i < 12; ++i) {
        EXPECT_GT(runs[i], 5u) << i;
        EXPECT_GT(timer_missed(&group[i]), runs[i]) << i;
        timer_remove(&group[i]);
    }
}

TEST_F(TimerTest, TimedMutexWaitGivesUpAndKeepsTheOtherWaiters)
{
    create(THREAD_PRIORITY_IDLE);
    start();
    mutex_t mutex = MUTEX_INIT;
    mutex_lock(&mutex);

    /* Each new thread is more urgent than idle: the stand-in runs it at once,
     * and it blocks. First an untimed waiter of priority 9... */
    const kernel_pid_t untimed = create(9, 0);
    mutex_lock(&mutex);
    /* ...then a timed one of priority 4, whose deadline passes while it
     * waits (after the switch away from it). */
    const kernel_pid_t timed = create(4, 0);
    arch_stub::after_switch = [] {
        if (fake_timer::alarm) {
            fake_timer::run_until(*fake_timer::alarm);
        }
    };
    EXPECT_EQ(timer_mutex_lock(&mutex, 1000), -ETIMEDOUT);
    arch_stub::after_switch = nullptr;
    EXPECT_EQ(sched_active_pid, timed);
    EXPECT_EQ(fake_timer::now, 33u) << "1000 us rounded up to ticks";
    EXPECT_FALSE(fake_timer::alarm) << "the timeout's timer is gone";
    ASSERT_NE(mutex.queue.next, nullptr);
    EXPECT_EQ(container_of(mutex.queue.next, thread_t, rq_entry)->pid, untimed);
    EXPECT_EQ(mutex.queue.next->next, nullptr) << "the untimed waiter is the only one left";
    EXPECT_EQ(timer_mutex_lock(&mutex, 0), -ETIMEDOUT) << "a timeout of 0 only tries";
}

/* A thread that ends with timers set in its stack area (by itself, by a
 * handler, a periodic one the alarm has listed again) loses them all and no
 * other, so that its area is free memory. Interrupts get in while its area
 * is looked at, and one that sets a timer there meanwhile does not list it. */
TEST_F(TimerTest, ThreadEndTakesOffTheTimersInItsStackAreaOnly)
{
    create(THREAD_PRIORITY_IDLE);
    constexpr int size = 1024;
    const kernel_pid_t ending = thread_create(area(size).start, size, 7, THREAD_CREATE_WOUT_YIELD,
                                              idle_entry, nullptr, "ending");
    start();
    ASSERT_EQ(sched_active_pid, ending);
    thread_t *me = thread_of(ending);
    auto *in_stack = reinterpret_cast<tarn_timer_t *>(me->stack_start + 16);
    for (int i = 0; i < 4; ++i) {
        new (&in_stack[i]) tarn_timer_t TIMER_INIT(record, &names[0]);
    }
    timer_set(&in_stack[0], 10000);
    timer_set_periodic(&in_stack[1], 100);
    arch_stub::interrupt([&] { timer_set(&in_stack[2], 20000); });
    timer_set(&timers[1], 30000);
    fake_timer::run_until(10); /* the periodic one listed again */
    fired.clear();

    static unsigned let_in;
    static tarn_timer_t *late;
    let_in = 0;
    late = &in_stack[3];
    static std::function<void()> handler;
    handler = [] {
        if (++let_in == 8) {
            timer_set(late, 1000);
        }
        arch_stub::pending_interrupt = handler;
    };
    arch_stub::pending_interrupt = handler;
    EXPECT_THROW(sched_task_exit(), arch_stub::ThreadingStarted);
    arch_stub::pending_interrupt = nullptr;

    EXPECT_GT(let_in, 8u) << "interrupts masked while the whole area was looked at";
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(timer_is_set(&in_stack[i]), 0) << i;
    }
    EXPECT_EQ(timer_is_set(&timers[1]), 1);
    std::memset(me->stack_start, 0xA5, reinterpret_cast<char *>(me + 1) - me->stack_start);
    fake_timer::run_until(100000);
    EXPECT_EQ(fired, (std::vector<std::string>{"b"}));
}

/* A blocking call where no switch can happen halts with an assertion that
 * names it: in a handler, or with interrupts masked. */
class TimerDeathTest : public TimerTest {
  protected:
    void expect_panic(const std::function<void()> &call, const char *message)
    {
        EXPECT_EXIT(
            {
                fflush(stdout);
                dup2(STDERR_FILENO, STDOUT_FILENO);
                try {
                    call();
                } catch (const arch_stub::Halted &) {
                    fflush(stdout);
                    _exit(0);
                }
                _exit(1);
            },
            ::testing::ExitedWithCode(0), message);
    }
};

TEST_F(TimerDeathTest, BlockingWhereNoSwitchCanHappenIsAnAssertion)
{
    create(THREAD_PRIORITY_IDLE);
    start();
    static mutex_t held = MUTEX_INIT;
    mutex_lock(&held);
    expect_panic([] { arch_stub::interrupt([] { timer_sleep(1000); }); },
                 "timer_sleep called in an interrupt handler");
    expect_panic(
        [] {
            arch_stub::primask = 1;
            timer_sleep_until(1000000);
        },
        "timer_sleep called with interrupts masked");
    expect_panic([] { arch_stub::interrupt([] { timer_mutex_lock(&held, 1000); }); },
                 "timer_mutex_lock would block in an interrupt handler");
    expect_panic(
        [] {
            arch_stub::primask = 1;
            timer_mutex_lock(&held, 1000);
        },
        "timer_mutex_lock would block with interrupts masked");
    /* What cannot block is allowed there. */
    arch_stub::interrupt([] {
        EXPECT_EQ(timer_mutex_lock(&held, 0), -ETIMEDOUT);
        EXPECT_EQ(timer_sleep(0), 0);
    });
}

}
