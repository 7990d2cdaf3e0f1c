/*
 * The messaging model test's reference model: the operations the random
 * driver performs (Op), and a plain model of what the kernel must do with
 * each (Model): who runs, which threads exist, every thread's status,
 * priority and wait, the wait lists' order, counts, flags, lock owners,
 * queues, the timers in thread stacks that fired and the results each call
 * returns. Written from the headers' promises alone, so that
 * test_messaging_model.cpp can compare the kernel's state with it after
 * every step.
 */
#ifndef MESSAGING_MODEL_H
#define MESSAGING_MODEL_H

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "kernel_types.h"
#include "msg.h"
#include "sched.h"
#include "thread.h"
#include "timer.h"

namespace messaging_model {

// With the value at 3 and nobody waiting, a further post returns -EOVERFLOW and leaves it at 3.
constexpr unsigned sema_max = 3;

// The order of the kinds carries meaning. apply() treats everything from isr_send on as a
// handler's work, apply_thread() sets a timeout for the kinds from send_t on, and op_names is
// indexed by kind. A new kind has to go into the matching group.
struct Op {
    enum Kind {
        send,
        try_send,
        call,
        receive,
        try_receive,
        reply,
        sema_post,
        sema_wait,
        sema_try,
        mutex_lock_op,
        mutex_unlock_op,
        cond_wait_op,
        cond_signal_op,
        cond_broadcast_op,
        flags_set,
        wait_any,
        wait_all,
        try_any,
        flags_clear,
        pi_acquire,
        pi_release,
        pi_try,
        /* a thread's life: creating one, ending (returning), a timer set in
         * its own stack area */
        create,
        end,
        arm,
        /* with a timeout */
        send_t,
        recv_t,
        sema_wait_t,
        cond_wait_t,
        wait_any_t,
        pi_acquire_t,
        /* in an interrupt handler, or time passing */
        isr_send,
        isr_post,
        isr_set,
        isr_signal,
        isr_unlock,
        isr_receive,
        isr_acquire,
        isr_wait,
        time_passes,
        kinds
    } kind;
    kernel_pid_t to;
    uint32_t value; /* message value, flag bits, lock index or priority */
    uint16_t type;
    // For the kinds ending in _t this is the timeout and for arm the delay, both in microseconds.
    // A timeout of 0 makes them fail at once instead of blocking, except cond_wait_t, which still
    // waits.
    uint64_t timeout_us; /* time_passes: the most ticks to let pass */
    // An output: apply() writes it, which is why it takes the Op by non-const reference.
    uint64_t tick;       /* time_passes: the clock's tick afterwards */
};

// Indexed by Op::Kind, so the entries must follow the enumerators' order. The assertion below
// compares only the counts and does not notice two swapped names.
inline constexpr const char *op_names[] = {
    "send",         "try_send",       "call",       "receive",     "try_receive",  "reply",
    "sema_post",    "sema_wait",      "sema_try",   "mutex_lock",  "mutex_unlock", "cond_wait",
    "cond_signal",  "cond_broadcast", "flags_set",  "wait_any",    "wait_all",     "try_any",
    "flags_clear",  "pi_acquire",     "pi_release", "pi_try",      "create",       "end",
    "arm",          "send_t",         "recv_t",     "sema_wait_t", "cond_wait_t",  "wait_any_t",
    "pi_acquire_t", "isr_send",       "isr_post",   "isr_set",     "isr_signal",   "isr_unlock",
    "isr_receive",  "isr_acquire",    "isr_wait",   "time_passes",
};
static_assert(sizeof(op_names) / sizeof(op_names[0]) == Op::kinds);

inline std::string result_text(const char *name, int rc)
{
    return std::string(name) + "=" + std::to_string(rc);
}

/* What the end of a thread holding a pi_lock must report: the panic naming
 * the thread and the lock. */
inline std::string panic_text(const char *name, kernel_pid_t pid, int lock)
{
    // Thread "worker" with identifier 3 ending while it holds lock 1 gives "end=panic:worker:3:1".
    return "end=panic:" + std::string(name) + ":" + std::to_string(pid) + ":" +
           std::to_string(lock);
}

/* Names the threads are created with. */
constexpr const char *worker_name = "worker";
constexpr const char *created_name = "created";

inline std::string msg_text(const char *name, kernel_pid_t from, uint16_t type, uint32_t value)
{
    // A received message is logged as a success followed by its fields: name "recv", sender 2,
    // type 5 and value 7 give "recv=0:2:5:7".
    return std::string(name) + "=0:" + std::to_string(from) + ":" + std::to_string(type) + ":" +
           std::to_string(value);
}

/* ---------------- the reference model ---------------- */

enum class Wait { none, recv, send, reply, sema, mutex, cond, flags, pi };

struct MMsg {
    kernel_pid_t from;
    uint16_t type;
    uint32_t value;
};

// A thread is in the run queue of its current prio exactly while wait is Wait::none; block() and
// make_runnable() change both together. base is the priority it was added with, and prio is that
// or a more urgent one inherited through a pi_lock.
struct MThread {
    kernel_pid_t pid = 0;
    uint8_t base = 0;
    uint8_t prio = 0;
    Wait wait = Wait::none;
    kernel_pid_t peer = 0; /* send: the receiver; reply: who must answer */
    MMsg out{};            /* send: the message */
    bool wants_reply = false;
    uint32_t mask = 0; /* flags */
    bool all = false;
    // Index of the pi_lock it waits for, and -1 whenever it waits for none.
    int pi_wait = -1;
    std::string op;            /* the call it is in, as its results name it */
    std::string on_mutex;      /* logged when the mutex is handed over */
    bool relock = false;       /* woken from cond_wait: takes the mutex when it runs */
    std::string relock_result; /* logged once it holds the mutex again */
    bool timed = false;        /* waits with a timeout, due at `deadline` */
    uint64_t deadline = 0;
    bool timer_left = false;  /* woken before it: the timer stays set until the thread runs */
    uint64_t timer_order = 0; /* equal deadlines expire in this order */
    unsigned queue_size = 0;
    std::deque<MMsg> queue;
    // Threads blocked sending to this one, the most urgent first. It fills only while the queue is
    // full, which with a queue_size of 0 is the case from the start.
    std::vector<kernel_pid_t> senders;
    std::vector<int> held; /* pi locks, the latest first */
    std::string name;
    bool armed = false; /* its stack timer is set, due at arm_deadline */
    uint64_t arm_deadline = 0;
    std::vector<std::string> log;
};

using WaitList = std::vector<kernel_pid_t>;

// Each step is one call of apply(), made on behalf of whichever thread front() finds running. The
// running thread is not a separate choice to keep in step: it follows from the run queues, so
// every wake, block and priority change must keep those right.
class Model {
  public:
    // The map's order by identifier matters: end() relies on it when it wakes the callers awaiting
    // a reply.
    std::map<kernel_pid_t, MThread> t;
    // One queue per priority, index 0 being the most urgent. The head of the first queue that is
    // not empty is the running thread.
    std::array<std::deque<kernel_pid_t>, SCHED_PRIO_LEVELS> rq;
    unsigned sema_value = 0;
    WaitList sema_w;
    bool mutex_locked = false;
    WaitList mutex_w;
    WaitList cond_w;
    uint32_t flag_bits = 0;
    WaitList flags_w;
    kernel_pid_t pi_owner[2] = {KERNEL_PID_UNDEF, KERNEL_PID_UNDEF};
    WaitList pi_w[2];
    uint64_t now = 0; /* the clock, in ticks */
    unsigned stack_timers_fired = 0;
    /* What was queued for each thread that ended, one entry per end in
     * order: gone, never received. */
    std::map<kernel_pid_t, std::deque<std::vector<MMsg>>> discarded;

    void add(kernel_pid_t pid, uint8_t prio, unsigned queue_size, const char *name = worker_name)
    {
        // The identifier must be unused, since an existing entry would be returned here with its
        // old state. end() erases the entry, so a reused identifier starts with default fields and
        // an empty log.
        MThread &x = t[pid];
        x.pid = pid;
        x.name = name;
        x.base = x.prio = prio;
        x.queue_size = queue_size;
        rq[prio].push_back(pid);
    }

    kernel_pid_t front() const
    {
        for (const auto &q : rq) {
            if (!q.empty()) {
                return q.front();
            }
        }
        // There is no idle state in the model: at least one thread has to stay runnable after
        // every operation.
        std::abort();
    }

    bool is_thread(kernel_pid_t pid) const
    {
        return t.count(pid) != 0;
    }

    /* The whole effect of `op` by the running thread (or a handler
     * interrupting it); returns a handler's result. */
    int apply(Op &op)
    {
        const kernel_pid_t me = front();
        active_ = me;
        // The thread is running, so it has taken off the timer of the wait it was woken from. That
        // deadline must no longer count when timeouts_due() looks for the next pass.
        t[me].timer_left = false;
        int rc = 0;
        // Time that ends no wait leaves every thread's run state as it was, so there is neither a
        // handler's exit nor a woken waiter to work through.
        if (op.kind == Op::time_passes && !timeouts_due(op)) {
            return 0;
        }
        if (op.kind >= Op::isr_send) {
            in_isr_ = true;
            // One past the least urgent priority, so a handler that wakes nobody never causes the
            // yield below.
            isr_woken_ = SCHED_PRIO_LEVELS;
            rc = apply_isr(op);
            in_isr_ = false;
            /* The handler's exit yields when it woke someone more urgent:
             * the interrupted thread goes behind its equals. */
            if (isr_woken_ < t[me].prio) {
                // Take two threads of priority 5, the first one running, and a handler that wakes
                // a thread of priority 3. The queue goes from first, second to second, first, so
                // the second runs once the woken thread blocks. The priority is read after the
                // handler's work because a timeout may have lowered it.
                auto &q = rq[t[me].prio];
                q.pop_front();
                q.push_back(me);
            }
        }
        else {
            apply_thread(t[me], op);
        }
        // Needed after every operation, because a woken condition waiter may now be at the front
        // and its mutex attempt belongs to the same step.
        settle();
        return rc;
    }

  private:
    // The thread now executing. change_priority() needs it to keep that thread at the head of its
    // new level.
    kernel_pid_t active_ = KERNEL_PID_UNDEF;
    bool in_isr_ = false;
    // The most urgent priority woken so far by the handler being applied.
    unsigned isr_woken_ = 0;
    uint64_t timers_set_ = 0;

    /* --- time --- */

    /* The tick of the last expiry pass that ran a timer: the next pass
     * comes two ticks after it at the soonest. */
    static constexpr uint64_t no_pass = UINT64_MAX - 1;
    uint64_t last_pass_ = no_pass;

    /* The timers' passes within op.timeout_us ticks: each at the earliest
     * deadline pending (a woken waiter's timeout too, until it runs and
     * takes it off), or two ticks after the last pass if that is later,
     * firing the stack timers due. The clock stops at the first pass that
     * ends a timed wait (which the timer's interrupt then ends), else that
     * far on. */
    bool timeouts_due(Op &op)
    {
        const uint64_t limit = now + op.timeout_us;
        for (;;) {
            uint64_t due = UINT64_MAX;
            for (const auto &[pid, x] : t) {
                if (x.timed || x.timer_left) {
                    due = std::min(due, x.deadline);
                }
                if (x.armed) {
                    due = std::min(due, x.arm_deadline);
                }
            }
            // With the last pass at tick 100, a deadline of 101 is served at 102. If the limit is
            // 101 the loop stops there instead, and the timer stays pending for the next call.
            if (due != UINT64_MAX && last_pass_ != no_pass && due < last_pass_ + 2) {
                due = last_pass_ + 2;
            }
            if (due > limit) {
                break;
            }
            now = std::max(now, due);
            last_pass_ = now;
            bool ends_a_wait = false;
            for (auto &[pid, x] : t) {
                if (x.armed && x.arm_deadline <= now) {
                    x.armed = false;
                    ++stack_timers_fired;
                }
                // A leftover timer that comes due ends no wait, but its pass has still moved
                // last_pass_ and so can delay the next one.
                x.timer_left = x.timer_left && x.deadline > now;
                ends_a_wait = ends_a_wait || (x.timed && x.deadline <= now);
            }
            // The rest of the requested time is dropped. From tick 10 with 50 ticks allowed and a
            // wait due at 30, the clock stops at 30 rather than 60, and the caller learns this
            // from op.tick.
            if (ends_a_wait) {
                op.tick = now;
                return true;
            }
        }
        now = std::max(now, limit);
        op.tick = now;
        return false;
    }

    void set_timer(MThread &x, uint64_t timeout_us)
    {
        // The operation finished without blocking, so there is no wait to limit.
        if (x.wait == Wait::none) {
            return;
        }
        x.timed = true;
        x.deadline = now + timer_ticks_from_us(timeout_us);
        // The counter only grows, so of two waits due at the same tick the one begun first has the
        // smaller number and expires first.
        x.timer_order = ++timers_set_;
    }

    /* The timer's interrupt: every wait due ends, in deadline order. */
    void expire_due()
    {
        // Gathered before anything is ended so that they can be sorted. The pointers stay valid
        // because time_out() neither adds nor erases threads.
        std::vector<MThread *> due;
        for (auto &[pid, x] : t) {
            if (x.timed && x.deadline <= now) {
                due.push_back(&x);
            }
        }
        std::sort(due.begin(), due.end(), [](const MThread *a, const MThread *b) {
            return a->deadline != b->deadline ? a->deadline < b->deadline
                                              : a->timer_order < b->timer_order;
        });
        for (MThread *x : due) {
            time_out(*x);
        }
    }

    void time_out(MThread &x)
    {
        // The kind of wait and the lock are saved first, as both are cleared below. The thread
        // must also leave its wait list while wait is still set, because ordered_list() finds the
        // list from it.
        const Wait was = x.wait;
        const int lock = x.pi_wait;
        if (WaitList *list = ordered_list(x)) {
            erase(*list, x.pid);
        }
        x.pi_wait = -1;
        // Cleared before make_runnable(), which would otherwise record the timer as still pending
        // although it has just fired.
        x.timed = false;
        make_runnable(x);
        const std::string result = result_text(x.op.c_str(), -ETIMEDOUT);
        // A condition waiter returns only with the mutex held, even after a timeout, so its result
        // is kept until settle() gets it the mutex.
        if (was == Wait::cond) {
            x.relock = true;
            x.relock_result = result;
        }
        else {
            x.log.push_back(result);
        }
        // The lock's owner may have been running at this waiter's priority and must now fall back
        // to what its remaining waiters justify.
        if (was == Wait::pi) {
            propagate(lock);
        }
    }

    static void erase(WaitList &list, kernel_pid_t pid)
    {
        // The identifier must be in the list: erasing at end() is undefined. The same holds for
        // the run-queue overload.
        list.erase(std::find(list.begin(), list.end(), pid));
    }
    static void erase(std::deque<kernel_pid_t> &q, kernel_pid_t pid)
    {
        q.erase(std::find(q.begin(), q.end(), pid));
    }

    /* Behind every waiter of the same or a more urgent priority. */
    void insert(WaitList &list, kernel_pid_t pid)
    {
        // A lower number is more urgent. Inserting priority 4 into waiters of priorities 2, 4, 4,
        // 6 places it just before the 6, so equals stay in order of arrival.
        const uint8_t p = t[pid].prio;
        list.insert(
            std::find_if(list.begin(), list.end(), [&](kernel_pid_t o) { return t[o].prio > p; }),
            pid);
    }

    void block(MThread &x, Wait w)
    {
        x.wait = w;
        erase(rq[x.prio], x.pid);
    }

    void make_runnable(MThread &x)
    {
        x.wait = Wait::none;
        // A waiter woken before its timeout leaves the timer set. It counts as a deadline until
        // the thread runs or the timer's pass comes.
        x.timer_left = x.timed;
        x.timed = false;
        rq[x.prio].push_back(x.pid);
        if (in_isr_) {
            isr_woken_ = std::min<unsigned>(isr_woken_, x.prio);
        }
    }

    void wake(MThread &x, const std::string &result)
    {
        make_runnable(x);
        x.log.push_back(result);
    }

    /* A woken condition waiter takes the mutex as soon as it runs. */
    void settle()
    {
        // If the mutex is taken, the front thread blocks on it and another comes to the front,
        // possibly also a woken condition waiter, hence the loop. If it is free, the front thread
        // gets it, and further woken waiters try only when they reach the front themselves.
        for (;;) {
            MThread &x = t[front()];
            if (!x.relock) {
                return;
            }
            x.relock = false;
            x.timer_left = false;
            active_ = x.pid;
            lock_mutex(x, x.relock_result);
        }
    }

    void lock_mutex(MThread &x, const std::string &done)
    {
        if (!mutex_locked) {
            mutex_locked = true;
            x.log.push_back(done);
            return;
        }
        // Nothing is logged yet: unlock_mutex() logs this text when it hands the mutex over.
        x.on_mutex = done;
        block(x, Wait::mutex);
        insert(mutex_w, x.pid);
    }

    void unlock_mutex()
    {
        // Unlocking a free mutex does nothing. No owner is recorded, so any thread, or a handler,
        // can unlock.
        if (!mutex_locked) {
            return;
        }
        if (mutex_w.empty()) {
            mutex_locked = false;
            return;
        }
        // The mutex passes straight to the first waiter. mutex_locked stays true throughout, so no
        // other thread can take it before the waiter runs.
        MThread &w = t[mutex_w.front()];
        mutex_w.erase(mutex_w.begin());
        wake(w, w.on_mutex);
    }

    void signal(bool all)
    {
        while (!cond_w.empty()) {
            MThread &w = t[cond_w.front()];
            cond_w.erase(cond_w.begin());
            // Not wake(), which would log the result now; the call returns only once the mutex is
            // held again.
            make_runnable(w);
            w.relock = true;
            w.relock_result = w.op + "=0";
            if (!all) {
                return;
            }
        }
    }

    int post()
    {
        // The unit goes directly to the first waiter and the value stays 0. Threads wait only when
        // the value is 0, so waiters and a positive value never exist together.
        if (!sema_w.empty()) {
            MThread &w = t[sema_w.front()];
            sema_w.erase(sema_w.begin());
            wake(w, w.op + "=0");
            return 0;
        }
        if (sema_value >= sema_max) {
            return -EOVERFLOW;
        }
        ++sema_value;
        return 0;
    }

    static uint32_t satisfied(uint32_t bits, uint32_t mask, bool all)
    {
        // With bits 0110 and mask 0011, a wait for any gets 0010 and a wait for all gets 0. An
        // empty mask is never satisfied, since even the match for all returns 0.
        const uint32_t present = bits & mask;
        return (all ? present == mask : present != 0) ? present : 0;
    }

    void set_flags(uint32_t mask)
    {
        flag_bits |= mask;
        // Waiters are served in priority order and each consumes its bits, so of two waiting for
        // the same single bit only the first wakes. After an erase the next waiter moves into
        // position i, so i advances only past those that stay.
        for (std::size_t i = 0; i < flags_w.size() && flag_bits != 0;) {
            MThread &w = t[flags_w[i]];
            const uint32_t bits = satisfied(flag_bits, w.mask, w.all);
            if (bits == 0) {
                ++i;
                continue;
            }
            flag_bits &= ~bits;
            flags_w.erase(flags_w.begin() + static_cast<long>(i));
            wake(w, w.op + "=0:" + std::to_string(bits));
        }
    }

    static std::string text(const char *name, const MMsg &m)
    {
        return msg_text(name, m.from, m.type, m.value);
    }

    /* -1 when `from` now waits. */
    int send(MThread *x, kernel_pid_t from, kernel_pid_t to, const MMsg &m, bool blocking)
    {
        if (!is_thread(to)) {
            return -ESRCH;
        }
        MThread &r = t[to];
        // A thread blocks in receive only with an empty queue and no blocked senders, so handing
        // it the message directly overtakes nothing.
        if (r.wait == Wait::recv) {
            wake(r, text(r.op.c_str(), m));
            return 0;
        }
        if (r.queue.size() < r.queue_size) {
            r.queue.push_back(m);
            return 0;
        }
        // This comes before the check for sending to oneself: with a full queue a non-blocking
        // send to oneself gives -EAGAIN, and only a blocking one gives -EDEADLK. While there is
        // room, a thread may send to itself.
        if (!blocking) {
            return -EAGAIN;
        }
        if (to == from) {
            return -EDEADLK;
        }
        // x is null for a handler, which sends without blocking and so never gets this far.
        x->out = m;
        x->peer = to;
        x->wants_reply = false;
        block(*x, Wait::send);
        insert(r.senders, x->pid);
        return -1;
    }

    void release_sender(MThread &r, MThread &s)
    {
        erase(r.senders, s.pid);
        if (!s.wants_reply) {
            wake(s, s.op + "=0");
            return;
        }
        // The message of a call has been taken but not answered. The thread stays off the run
        // queue and only changes what it waits for.
        s.wait = Wait::reply;
        s.peer = r.pid;
    }

    void receive(MThread &x, bool blocking)
    {
        MMsg m{};
        if (!x.queue.empty()) {
            m = x.queue.front();
            x.queue.pop_front();
            // The freed slot goes to the first blocked sender. With a queue of size 1 holding A
            // and a sender blocked with B, the receiver gets A, the queue then holds B, and the
            // sender is released.
            if (!x.senders.empty()) {
                MThread &s = t[x.senders.front()];
                x.queue.push_back(s.out);
                release_sender(x, s);
            }
        }
        else if (!x.senders.empty()) {
            MThread &s = t[x.senders.front()];
            m = s.out;
            release_sender(x, s);
        }
        else if (!blocking) {
            x.log.push_back(result_text(x.op.c_str(), -EAGAIN));
            return;
        }
        else {
            block(x, Wait::recv);
            return;
        }
        x.log.push_back(text(x.op.c_str(), m));
    }

    void call(MThread &x, kernel_pid_t to, const MMsg &m)
    {
        // Unlike a send, a call to oneself fails even when the queue has room, as the blocked
        // caller could never reply.
        if (!is_thread(to) || to == x.pid) {
            x.log.push_back(result_text("call", is_thread(to) ? -EDEADLK : -ESRCH));
            return;
        }
        MThread &r = t[to];
        x.peer = to;
        x.wants_reply = true;
        if (r.wait == Wait::recv) {
            wake(r, text(r.op.c_str(), m));
        }
        else if (r.queue.size() < r.queue_size) {
            r.queue.push_back(m);
        }
        else {
            x.out = m;
            block(x, Wait::send);
            insert(r.senders, x.pid);
            return;
        }
        // Reached when the message was handed over or queued. A caller that found the queue full
        // waits as a sender first and gets here through release_sender().
        block(x, Wait::reply);
    }

    void reply(MThread &x, kernel_pid_t to, const MMsg &m)
    {
        if (!is_thread(to)) {
            x.log.push_back(result_text("reply", -ESRCH));
            return;
        }
        MThread &c = t[to];
        // Only the thread that was called may answer. A caller still blocked as a sender is
        // refused too, while one whose message is merely queued already waits for the reply and
        // can be answered.
        if (c.wait != Wait::reply || c.peer != x.pid) {
            x.log.push_back(result_text("reply", -EINVAL));
            return;
        }
        wake(c, text(c.op.c_str(), m));
        x.log.push_back(result_text("reply", 0));
    }

    /* --- priority inheritance --- */

    uint8_t effective(const MThread &x)
    {
        // The wait lists are in priority order, so each held lock's first waiter is enough. With
        // base 6 and first waiters of priority 4 on one lock and 2 on the other, the result is 2.
        uint8_t p = x.base;
        for (int l : x.held) {
            if (!pi_w[l].empty()) {
                p = std::min(p, t[pi_w[l].front()].prio);
            }
        }
        return p;
    }

    void change_priority(MThread &x, uint8_t p)
    {
        // Returning here keeps the thread's place among its equals, which a removal and
        // reinsertion would lose.
        if (x.prio == p) {
            return;
        }
        if (x.wait == Wait::none) {
            erase(rq[x.prio], x.pid);
            // The running thread stays ahead of its new equals; any other runnable thread joins
            // behind them.
            if (x.pid == active_) {
                rq[p].push_front(x.pid);
            }
            else {
                rq[p].push_back(x.pid);
            }
        }
        x.prio = p;
    }

    /* The wait lists that keep priority order when a waiter's changes. */
    WaitList *ordered_list(MThread &x)
    {
        switch (x.wait) {
        case Wait::sema:
            return &sema_w;
        case Wait::cond:
            return &cond_w;
        case Wait::flags:
            return &flags_w;
        case Wait::pi:
            return &pi_w[x.pi_wait];
        case Wait::send:
            return &t[x.peer].senders;
        // A mutex waiter also ends up here: its place in mutex_w stays as it was when its priority
        // changes.
        default:
            return nullptr;
        }
    }

    void propagate(int lock)
    {
        // If A with priority 2 waits for a lock of B (5), and B for a lock of C (7), B becomes 2
        // and moves up in C's list, then C becomes 2. The walk ends at the first owner whose
        // priority does not change. The lock passed in must have an owner, or the lookup would add
        // an entry for no thread.
        for (int link = 0; lock >= 0 && link < MAXTHREADS; ++link) {
            MThread &o = t[pi_owner[lock]];
            const uint8_t p = effective(o);
            if (p == o.prio) {
                return;
            }
            change_priority(o, p);
            // The new priority must be set before this reinsertion, which sorts by it, and the
            // list must be in order before the next owner's priority is worked out from its front.
            if (WaitList *list = ordered_list(o)) {
                erase(*list, o.pid);
                insert(*list, o.pid);
            }
            lock = o.wait == Wait::pi ? o.pi_wait : -1;
        }
    }

    bool closes_cycle(int lock, kernel_pid_t pid)
    {
        // Follows owner and awaited lock in turn until a thread that waits for no pi_lock. It
        // comes to an end because acquire() refuses every wait that would close a cycle.
        while (lock >= 0) {
            if (pi_owner[lock] == pid) {
                return true;
            }
            const MThread &o = t[pi_owner[lock]];
            lock = o.wait == Wait::pi ? o.pi_wait : -1;
        }
        return false;
    }

    void grant(int lock, MThread &x)
    {
        pi_owner[lock] = x.pid;
        x.held.insert(x.held.begin(), lock);
    }

    void acquire(MThread &x, int lock, bool blocking)
    {
        const char *name = x.op.c_str();
        if (pi_owner[lock] == KERNEL_PID_UNDEF) {
            grant(lock, x);
            x.log.push_back(result_text(name, 0));
        }
        else if (pi_owner[lock] == x.pid || (blocking && closes_cycle(lock, x.pid))) {
            x.log.push_back(result_text(name, -EDEADLK));
        }
        else if (!blocking) {
            x.log.push_back(result_text(name, -EBUSY));
        }
        else {
            x.pi_wait = lock;
            block(x, Wait::pi);
            // The waiter must be in the list before propagate() runs, since the owner's priority
            // is worked out from the list's front.
            insert(pi_w[lock], x.pid);
            propagate(lock);
        }
    }

    void release(MThread &x, int lock)
    {
        if (pi_owner[lock] != x.pid) {
            x.log.push_back(result_text("release", -EPERM));
            return;
        }
        x.held.erase(std::find(x.held.begin(), x.held.end(), lock));
        pi_owner[lock] = KERNEL_PID_UNDEF;
        if (!pi_w[lock].empty()) {
            // The new owner needs no priority update: it was first in the list, so no remaining
            // waiter is more urgent.
            MThread &n = t[pi_w[lock].front()];
            pi_w[lock].erase(pi_w[lock].begin());
            n.pi_wait = -1;
            wake(n, n.op + "=0");
            grant(lock, n);
        }
        // Comes after the lock left held, so its waiters no longer count. A thread of base 6 that
        // ran at 2 for this lock alone drops to 6, at the head of that level.
        change_priority(x, effective(x));
        x.log.push_back(result_text("release", 0));
    }

    /* --- a thread's life --- */

    /* The lowest free identifier; the creator is preempted by a more urgent
     * thread, as by any wake-up. */
    void create(MThread &x, uint8_t prio)
    {
        kernel_pid_t pid = KERNEL_PID_FIRST;
        while (pid <= KERNEL_PID_LAST && is_thread(pid)) {
            ++pid;
        }
        if (pid > KERNEL_PID_LAST) {
            x.log.push_back(result_text("create", -EOVERFLOW));
            return;
        }
        x.log.push_back(result_text("create", pid));
        add(pid, prio, 0, created_name);
    }

    /* Everything blocked on it returns -ESRCH: its senders in their
     * priority order, then the callers awaiting its reply by identifier.
     * Holding a pi_lock it panics instead, naming the latest lock. */
    void end(MThread &x)
    {
        // The entry is kept in this case: the thread stays runnable and goes on holding its locks.
        if (!x.held.empty()) {
            x.log.push_back(panic_text(x.name.c_str(), x.pid, x.held.front()));
            return;
        }
        const kernel_pid_t me = x.pid;
        for (kernel_pid_t s : std::vector<kernel_pid_t>(x.senders)) {
            wake(t[s], result_text(t[s].op.c_str(), -ESRCH));
        }
        for (auto &[pid, c] : t) {
            if (c.wait == Wait::reply && c.peer == me) {
                wake(c, result_text(c.op.c_str(), -ESRCH));
            }
        }
        discarded[me].emplace_back(x.queue.begin(), x.queue.end());
        erase(rq[x.prio], me);
        // x dangles from here on, which is why apply_thread() returns right after end() and skips
        // the timeout step. A stack timer still armed goes with the entry and is never counted as
        // fired.
        t.erase(me);
    }

    void arm(MThread &x, uint64_t delay_us)
    {
        // Arming again before the timer fires replaces the deadline, so a thread has at most one
        // stack timer.
        x.armed = true;
        x.arm_deadline = now + timer_ticks_from_us(delay_us);
        x.log.push_back(result_text("arm", 0));
    }

    static const char *result_name(Op::Kind kind)
    {
        switch (kind) {
        case Op::send:
        case Op::try_send:
            return "send";
        case Op::receive:
        case Op::try_receive:
            return "recv";
        case Op::cond_wait_op:
            return "cond_wait";
        case Op::wait_any:
        case Op::wait_all:
            return "wait_flags";
        case Op::try_any:
            return "try_flags";
        case Op::wait_any_t:
            return "wait_flags_t";
        case Op::pi_acquire:
            return "acquire";
        case Op::pi_try:
            return "try_acquire";
        case Op::pi_acquire_t:
            return "acquire_t";
        case Op::recv_t:
            return "recv_t";
        default:
            return op_names[kind];
        }
    }

    void apply_thread(MThread &x, const Op &op)
    {
        const MMsg m{x.pid, op.type, op.value};
        int rc = 0;
        // Set before the operation runs, because a blocked call is logged later by whichever
        // thread or handler ends it, under this name.
        x.op = result_name(op.kind);
        switch (op.kind) {
        case Op::send:
        case Op::try_send:
        case Op::send_t:
            rc = send(&x, x.pid, op.to, m,
                      op.kind == Op::send || (op.kind == Op::send_t && op.timeout_us != 0));
            // -1 means the thread now waits, so there is no result to log until something ends the
            // wait.
            if (rc != -1) {
                x.log.push_back(result_text(x.op.c_str(), rc));
            }
            break;
        case Op::call:
            call(x, op.to, m);
            break;
        case Op::receive:
            receive(x, true);
            break;
        case Op::try_receive:
            receive(x, false);
            break;
        case Op::recv_t:
            receive(x, op.timeout_us != 0);
            break;
        case Op::reply:
            reply(x, op.to, m);
            break;
        case Op::sema_post:
            x.log.push_back(result_text("sema_post", post()));
            break;
        case Op::sema_wait:
        case Op::sema_wait_t:
            if (sema_value > 0) {
                --sema_value;
                x.log.push_back(x.op + "=0");
            }
            else if (op.kind == Op::sema_wait_t && op.timeout_us == 0) {
                x.log.push_back(result_text(x.op.c_str(), -EAGAIN));
            }
            else {
                block(x, Wait::sema);
                insert(sema_w, x.pid);
            }
            break;
        case Op::sema_try:
            x.log.push_back(result_text("sema_try", sema_value > 0 ? 0 : -EAGAIN));
            if (sema_value > 0) {
                --sema_value;
            }
            break;
        case Op::mutex_lock_op:
            lock_mutex(x, "lock");
            break;
        case Op::mutex_unlock_op:
            unlock_mutex();
            break;
        case Op::cond_wait_op:
        case Op::cond_wait_t:
            if (!mutex_locked) {
                x.log.push_back(result_text(x.op.c_str(), -EPERM));
                break;
            }
            block(x, Wait::cond);
            insert(cond_w, x.pid);
            unlock_mutex();
            break;
        case Op::cond_signal_op:
            signal(false);
            break;
        case Op::cond_broadcast_op:
            signal(true);
            break;
        case Op::flags_set:
            set_flags(op.value);
            break;
        case Op::wait_any:
        case Op::wait_all:
        case Op::try_any:
        case Op::wait_any_t: {
            const bool all = op.kind == Op::wait_all;
            const uint32_t bits = satisfied(flag_bits, op.value, all);
            // bits is 0 when the wait is not satisfied, so a failed or blocking attempt consumes
            // nothing, not even a partial match.
            flag_bits &= ~bits;
            const char *name = x.op.c_str();
            if (bits != 0) {
                x.log.push_back(result_text(name, 0) + ":" + std::to_string(bits));
            }
            else if (op.kind == Op::try_any || (op.kind == Op::wait_any_t && op.timeout_us == 0)) {
                x.log.push_back(result_text(name, -EAGAIN));
            }
            else {
                x.mask = op.value;
                x.all = all;
                block(x, Wait::flags);
                insert(flags_w, x.pid);
            }
            break;
        }
        case Op::flags_clear:
            // The logged value is the flags as they were before the clearing.
            x.log.push_back(result_text("clear", static_cast<int>(flag_bits)));
            flag_bits &= ~op.value;
            break;
        case Op::pi_acquire:
            acquire(x, static_cast<int>(op.value), true);
            break;
        case Op::pi_release:
            release(x, static_cast<int>(op.value));
            break;
        case Op::pi_try:
            acquire(x, static_cast<int>(op.value), false);
            break;
        case Op::pi_acquire_t:
            acquire(x, static_cast<int>(op.value), op.timeout_us != 0);
            break;
        case Op::create:
            create(x, static_cast<uint8_t>(op.value));
            break;
        case Op::end:
            end(x);
            return;
        case Op::arm:
            arm(x, op.timeout_us);
            break;
        default:
            std::abort();
        }
        // Called for each timed kind whether or not it blocked; set_timer() ignores those that
        // finished.
        if (op.kind >= Op::send_t) {
            set_timer(x, op.timeout_us);
        }
    }

    int apply_isr(const Op &op)
    {
        switch (op.kind) {
        case Op::isr_send:
            return send(nullptr, KERNEL_PID_ISR, op.to, MMsg{KERNEL_PID_ISR, op.type, op.value},
                        false);
        case Op::isr_post:
            return post();
        case Op::isr_set:
            set_flags(op.value);
            return 0;
        case Op::isr_signal:
            signal(false);
            return 0;
        case Op::isr_unlock:
            unlock_mutex();
            return 0;
        case Op::isr_receive:
        case Op::isr_acquire:
        case Op::isr_wait:
            // Calls that could block are refused in a handler and change nothing.
            return -EPERM;
        case Op::time_passes:
            // timeouts_due() has already moved the clock to the pass that ends these waits. Ending
            // them here, as handler work, lets their priorities count towards the yield at the
            // handler's exit.
            expire_due();
            return 0;
        default:
            std::abort();
        }
    }
};

} // namespace messaging_model

#endif /* MESSAGING_MODEL_H */
