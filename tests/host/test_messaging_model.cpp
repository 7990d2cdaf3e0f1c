/*
 * Random sequences of operations by several threads and interrupt handlers
 * on messages, a semaphore, the mutex with a condition variable, event flags
 * and two priority-inheritance locks, over threads that really block
 * (HostThreads). After every step the kernel's state is compared with a
 * small reference model: who runs, every thread's status and priority, who
 * waits where and in which order, counts, flags, owners and queues, and the
 * result of every call that has returned. At the end of each episode every
 * message sent is checked to have been received (or to wait in a queue)
 * exactly once, in order per sender and receiver.
 *
 * Each episode prints nothing unless it fails; the base seed is printed.
 * TARN_MODEL_SEED sets the base seed, TARN_MODEL_EPISODES the number of
 * episodes and TARN_MODEL_SECONDS runs episodes for that long instead
 * (`make soak`). A failure names the seed of its episode, which replays it
 * alone with TARN_MODEL_EPISODES=1.
 */
#include "host_threads.h"
#include "kernel_fixture.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <map>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "cond.h"
#include "event_flags.h"
#include "fake_timer_arch.h"
#include "msg.h"
#include "mutex.h"
#include "pi_lock.h"
#include "sema.h"
#include "timer.h"
#include "timer_arch.h"

namespace {

constexpr int steps_per_episode = 160;
constexpr int worker_count = 4;
// A post that finds no waiter while the count is 3 must fail with -EOVERFLOW. Both sema_init() and
// the model's post() use this limit, so they have to change together.
constexpr unsigned sema_max = 3;
/* Identifiers that name no thread. */
constexpr kernel_pid_t no_thread = 20;

// A queue_size of 0 leaves the thread without a message array, so a blocking sender waits until
// that worker receives. A size may not exceed the 4 slots each worker has in queue_storage, and it
// must be a power of two because slots are found by masking a counter.
struct WorkerSpec {
    uint8_t priority;
    unsigned queue_size;
};
/* Two of equal priority, one with a queue and one without. */
constexpr WorkerSpec worker_specs[worker_count] = {{3, 2}, {5, 0}, {5, 4}, {8, 0}};

/* ---------------- the kernel objects and the threads' side ---------------- */

sema_t sema;
mutex_t mutex;
cond_t cond;
event_flags_t flags;
pi_lock_t pi[2];
msg_t queue_storage[worker_count][4];

// The order of the enumerators carries meaning. Kinds before isr_send run as calls of a thread,
// kinds from isr_send on run as an interrupt, and send_t to pi_acquire_t are the thread calls that
// may set a timer. next_op(), apply(), apply_thread() and run_episode() test these ranges by
// comparison, so a new kind must go into the right group.
struct Op {
    enum Kind {
        send, try_send, call, receive, try_receive, reply,
        sema_post, sema_wait, sema_try, mutex_lock_op, mutex_unlock_op,
        cond_wait_op, cond_signal_op, cond_broadcast_op,
        flags_set, wait_any, wait_all, try_any, flags_clear,
        pi_acquire, pi_release, pi_try,
        /* with a timeout */
        send_t, recv_t, sema_wait_t, cond_wait_t, wait_any_t, pi_acquire_t,
        /* in an interrupt handler, or time passing */
        isr_send, isr_post, isr_set, isr_signal, isr_unlock, isr_receive, isr_acquire, isr_wait,
        time_passes,
        kinds
    } kind;
    kernel_pid_t to;
    uint32_t value;     /* message value, flag bits or lock index */
    uint16_t type;
    uint64_t timeout_us; /* time_passes: the most ticks to let pass */
    uint64_t tick;      /* time_passes: the clock's tick afterwards */
};

// Indexed by Op::Kind, so the names must stand in the order of the enumerators; the assertion
// below checks the number of names but not their order. Several of them also serve as result names
// through result_name().
const char *const op_names[] = {
    "send", "try_send", "call", "receive", "try_receive", "reply",
    "sema_post", "sema_wait", "sema_try", "mutex_lock", "mutex_unlock",
    "cond_wait", "cond_signal", "cond_broadcast",
    "flags_set", "wait_any", "wait_all", "try_any", "flags_clear",
    "pi_acquire", "pi_release", "pi_try",
    "send_t", "recv_t", "sema_wait_t", "cond_wait_t", "wait_any_t", "pi_acquire_t",
    "isr_send", "isr_post", "isr_set", "isr_signal", "isr_unlock", "isr_receive", "isr_acquire",
    "isr_wait", "time_passes",
};
static_assert(sizeof(op_names) / sizeof(op_names[0]) == Op::kinds);

/* Replies travel apart from messages: they may overtake queued ones. */
struct Delivery {
    kernel_pid_t from, to;
    uint32_t value;
    bool reply;
};

/* What the threads saw, written only after each call returned. */
struct HostSide {
    // One text per returned call that reports something. compare() holds these against the model's
    // own log, so both sides must build the same text, character for character.
    std::map<kernel_pid_t, std::vector<std::string>> log;
    std::vector<Delivery> sent;         /* sends that returned 0 */
    std::vector<Delivery> received;     /* in the order the receivers got them */
    int isr_result = 0;
} host;

std::string result_text(const char *name, int rc)
{
    return std::string(name) + "=" + std::to_string(rc);
}

// Sender 2, type 1 and value 17 received by "recv" give "recv=0:2:1:17". parse_delivery() reads
// this format back, so the two must change together.
std::string msg_text(const char *name, kernel_pid_t from, uint16_t type, uint32_t value)
{
    return std::string(name) + "=0:" + std::to_string(from) + ":" + std::to_string(type) + ":" +
           std::to_string(value);
}

msg_t make_msg(const Op &op)
{
    msg_t m{};
    // The logged text contains the sender found in the received message, and the model predicts
    // the real one. If the kernel passed this number on, the next comparison would show it.
    m.sender_pid = 77; /* never believed */
    m.type = op.type;
    m.content.value = op.value;
    return m;
}

// A message that arrived is recorded twice: as text for the step-by-step comparison and as a
// Delivery for the check at the end of the episode. A failed call leaves `m` unread and logs its
// error alone.
void log_received(kernel_pid_t me, const char *name, int rc, const msg_t &m, bool reply)
{
    if (rc == 0) {
        host.log[me].push_back(msg_text(name, m.sender_pid, m.type, m.content.value));
        host.received.push_back({m.sender_pid, me, m.content.value, reply});
    }
    else {
        host.log[me].push_back(result_text(name, rc));
    }
}

void log_flags(kernel_pid_t me, const char *name, int rc, uint32_t got)
{
    host.log[me].push_back(rc == 0 ? result_text(name, 0) + ":" + std::to_string(got)
                                   : result_text(name, rc));
}

/* The interrupt handler's half of an isr_ operation. */
void in_handler(void *arg)
{
    const Op &op = *static_cast<const Op *>(arg);
    msg_t m = make_msg(op);
    uint32_t got = 0;
    switch (op.kind) {
    case Op::isr_send:
        host.isr_result = msg_try_send(&m, op.to);
        if (host.isr_result == 0) {
            host.sent.push_back({KERNEL_PID_ISR, op.to, op.value, false});
        }
        break;
    case Op::isr_post: host.isr_result = sema_post(&sema); break;
    // This call and the next two give no result, so isr_result keeps the 0 that run_episode()
    // stored before the step, which is also what apply_isr() returns for them.
    case Op::isr_set: event_flags_set(&flags, op.value); break;
    case Op::isr_signal: cond_signal(&cond); break;
    case Op::isr_unlock: mutex_unlock(&mutex); break;
    // Receiving, acquiring and waiting could block, which a handler cannot do. The model expects
    // -EPERM from all three and no change of state.
    case Op::isr_receive: host.isr_result = msg_receive(&m); break;
    case Op::isr_acquire: host.isr_result = pi_lock_acquire(&pi[op.value]); break;
    case Op::isr_wait: host.isr_result = event_flags_wait_any(&flags, 1, &got); break;
    default: std::abort();
    }
}

/*
 * Moves the clock to `tick`, firing the alarm on the way, as the timer's
 * interrupt. The timeouts the model lets end at `tick` end in the last
 * interrupt; earlier ones only find waits that ended already. A thread the
 * last one preempts must not go on firing when it runs again, at a time
 * the model has moved on from.
 */
void let_time_pass(uint64_t tick)
{
    while (fake_timer::alarm && *fake_timer::alarm <= tick) {
        const uint64_t at = *fake_timer::alarm;
        // The maximum keeps the clock from running backwards when the alarm was set for a tick
        // that has already passed.
        fake_timer::now = std::max(fake_timer::now, at);
        // Cleared before the interrupt, so that an alarm set while the interrupt runs survives and
        // is seen by the next turn of the loop.
        fake_timer::alarm.reset();
        arch_stub::interrupt(timer_arch_alarm_fired);
        if (at == tick) {
            return;
        }
    }
    fake_timer::now = std::max(fake_timer::now, tick);
}

/* Runs on the thread the driver hands it to. Nothing lives on the heap
 * while a call blocks. */
void perform(void *arg)
{
    // A copy on this thread's own stack. The call below may block for many steps, and by then the
    // driver's Op has been replaced by later ones.
    const Op op = *static_cast<const Op *>(arg);
    const kernel_pid_t me = sched_active_pid;
    msg_t m = make_msg(op);
    msg_t in{};
    uint32_t got = 0;
    int rc = 0;
    switch (op.kind) {
    case Op::send:
    case Op::try_send:
        // Both kinds log as "send", and result_name() maps them the same way. The send is recorded
        // after the call returned 0, so a sender that is still blocked has no entry in host.sent
        // yet.
        rc = op.kind == Op::send ? msg_send(&m, op.to) : msg_try_send(&m, op.to);
        host.log[me].push_back(result_text("send", rc));
        if (rc == 0) {
            host.sent.push_back({me, op.to, op.value, false});
        }
        break;
    case Op::call:
        // A call returns 0 once the reply is in `in`, so the request is recorded as sent at that
        // point and the reply as received. Until then the request may have been received without
        // an entry in host.sent.
        rc = msg_send_receive(&m, &in, op.to);
        if (rc == 0) {
            host.sent.push_back({me, op.to, op.value, false});
        }
        log_received(me, "call", rc, in, true);
        break;
    // log_received() takes `in` by reference and reads it in its body, after the receive has
    // filled it, so the order in which the arguments are evaluated does not matter.
    case Op::receive: log_received(me, "recv", msg_receive(&in), in, false); break;
    case Op::try_receive: log_received(me, "recv", msg_try_receive(&in), in, false); break;
    case Op::reply: {
        msg_t request{};
        // The request is made up from nothing but the thread to answer, so replies also go to
        // threads that never called this one. The model expects -EINVAL for those.
        request.sender_pid = op.to;
        rc = msg_reply(&request, &m);
        host.log[me].push_back(result_text("reply", rc));
        if (rc == 0) {
            host.sent.push_back({me, op.to, op.value, true});
        }
        break;
    }
    case Op::sema_post: host.log[me].push_back(result_text("sema_post", sema_post(&sema))); break;
    case Op::sema_wait: host.log[me].push_back(result_text("sema_wait", sema_wait(&sema))); break;
    case Op::sema_try: host.log[me].push_back(result_text("sema_try", sema_try_wait(&sema))); break;
    case Op::mutex_lock_op:
        mutex_lock(&mutex);
        // mutex_lock() reports nothing, so the text marks the moment the thread holds the mutex.
        // In the model the matching "lock" is logged at once or at the handover.
        host.log[me].push_back("lock");
        break;
    case Op::mutex_unlock_op: mutex_unlock(&mutex); break;
    case Op::cond_wait_op: host.log[me].push_back(result_text("cond_wait", cond_wait(&cond, &mutex))); break;
    case Op::cond_signal_op: cond_signal(&cond); break;
    case Op::cond_broadcast_op: cond_broadcast(&cond); break;
    case Op::flags_set: event_flags_set(&flags, op.value); break;
    case Op::wait_any:
        rc = event_flags_wait_any(&flags, op.value, &got);
        log_flags(me, "wait_flags", rc, got);
        break;
    case Op::wait_all:
        rc = event_flags_wait_all(&flags, op.value, &got);
        log_flags(me, "wait_flags", rc, got);
        break;
    case Op::try_any:
        rc = event_flags_try_wait_any(&flags, op.value, &got);
        log_flags(me, "try_flags", rc, got);
        break;
    case Op::flags_clear:
        // The logged number is the set of flags as it was before the clearing, which is what the
        // model logs too.
        host.log[me].push_back(result_text("clear", static_cast<int>(event_flags_clear(&flags, op.value))));
        break;
    case Op::pi_acquire: host.log[me].push_back(result_text("acquire", pi_lock_acquire(&pi[op.value]))); break;
    case Op::pi_release: host.log[me].push_back(result_text("release", pi_lock_release(&pi[op.value]))); break;
    case Op::pi_try: host.log[me].push_back(result_text("try_acquire", pi_lock_try_acquire(&pi[op.value]))); break;
    case Op::send_t:
        rc = msg_send_timeout(&m, op.to, op.timeout_us);
        host.log[me].push_back(result_text("send_t", rc));
        if (rc == 0) {
            host.sent.push_back({me, op.to, op.value, false});
        }
        break;
    case Op::recv_t: log_received(me, "recv_t", msg_receive_timeout(&in, op.timeout_us), in, false); break;
    case Op::sema_wait_t:
        host.log[me].push_back(result_text("sema_wait_t", sema_wait_timeout(&sema, op.timeout_us)));
        break;
    case Op::cond_wait_t:
        host.log[me].push_back(result_text("cond_wait_t", cond_wait_timeout(&cond, &mutex, op.timeout_us)));
        break;
    case Op::wait_any_t:
        rc = event_flags_wait_any_timeout(&flags, op.value, &got, op.timeout_us);
        log_flags(me, "wait_flags_t", rc, got);
        break;
    case Op::pi_acquire_t:
        host.log[me].push_back(result_text("acquire_t", pi_lock_acquire_timeout(&pi[op.value], op.timeout_us)));
        break;
    case Op::time_passes: let_time_pass(op.tick); break;
    // What is left are the isr_ kinds, run as an interrupt of the current thread. The cast drops
    // const to fit the handler's void pointer; in_handler() reads the Op as const again.
    default: arch_stub::interrupt([&op] { in_handler(const_cast<Op *>(&op)); }); break;
    }
}

/* ---------------- the reference model ---------------- */

enum class Wait { none, recv, send, reply, sema, mutex, cond, flags, pi };

struct MMsg {
    kernel_pid_t from;
    uint16_t type;
    uint32_t value;
};

struct MThread {
    kernel_pid_t pid = 0;
    uint8_t base = 0;
    // The priority in force: the more urgent of `base` and what waiters for held locks lend. While
    // the thread is runnable it also says which ready queue holds it, so it must change through
    // change_priority().
    uint8_t prio = 0;
    Wait wait = Wait::none;
    kernel_pid_t peer = 0;          /* send: the receiver; reply: who must answer */
    MMsg out{};                     /* send: the message */
    bool wants_reply = false;
    uint32_t mask = 0;              /* flags */
    bool all = false;
    // Index of the lock waited for, or -1. It must be valid while `wait` is Wait::pi, since
    // ordered_list(), propagate() and closes_cycle() use it as an index then.
    int pi_wait = -1;
    std::string op;                 /* the call it is in, as its results name it */
    std::string on_mutex;           /* logged when the mutex is handed over */
    bool relock = false;            /* woken from cond_wait: takes the mutex when it runs */
    std::string relock_result;      /* logged once it holds the mutex again */
    bool timed = false;             /* waits with a timeout, due at `deadline` */
    uint64_t deadline = 0;
    uint64_t timer_order = 0;       /* equal deadlines expire in this order */
    unsigned queue_size = 0;
    std::deque<MMsg> queue;
    // Blocked senders, most urgent first. They exist only while the queue is full (or has size 0),
    // because receive() refills the slot it frees from this list.
    std::vector<kernel_pid_t> senders;
    std::vector<int> held;          /* pi locks */
    // Predicted results. This log can be one entry ahead of the thread's own, since wake() writes
    // the result before the woken thread has run.
    std::vector<std::string> log;
};

using WaitList = std::vector<kernel_pid_t>;

// apply() carries out one operation to its end, including who runs next, so that the state can be
// compared after every step. A thread whose wait is Wait::none stands in exactly one ready queue,
// the one of its current priority; a blocked thread stands in none. compare() and
// check_deliveries() read the public members.
class Model {
public:
    // References and pointers to the threads are kept across calls; a std::map leaves them valid,
    // and the set of threads does not change after the setup.
    std::map<kernel_pid_t, MThread> t;
    // Index 0 is the most urgent priority. The front of the first queue that is not empty is the
    // running thread.
    std::array<std::deque<kernel_pid_t>, SCHED_PRIO_LEVELS> rq;
    unsigned sema_value = 0;
    WaitList sema_w;
    // The model keeps no owner for the mutex: another thread or a handler may unlock it, and the
    // effect is the same.
    bool mutex_locked = false;
    WaitList mutex_w;
    WaitList cond_w;
    uint32_t flag_bits = 0;
    WaitList flags_w;
    // A lock with waiters has an owner, as release() hands it straight to the first waiter. The
    // walks along chains of owners depend on that.
    kernel_pid_t pi_owner[2] = {KERNEL_PID_UNDEF, KERNEL_PID_UNDEF};
    WaitList pi_w[2];
    uint64_t now = 0;               /* the clock, in ticks */

    void add(kernel_pid_t pid, uint8_t prio, unsigned queue_size)
    {
        MThread &x = t[pid];
        x.pid = pid;
        x.base = x.prio = prio;
        x.queue_size = queue_size;
        rq[prio].push_back(pid);
    }

    // The abort is not reached in an episode, because the idle thread stays runnable: next_op()
    // picks nothing but interrupt kinds while it runs.
    kernel_pid_t front() const
    {
        for (const auto &q : rq) {
            if (!q.empty()) {
                return q.front();
            }
        }
        std::abort();
    }

    bool is_thread(kernel_pid_t pid) const { return t.count(pid) != 0; }

    /* The whole effect of `op` by the running thread (or a handler
     * interrupting it); returns a handler's result. */
    int apply(Op &op)
    {
        const kernel_pid_t me = front();
        active_ = me;
        int rc = 0;
        // timeouts_due() moves the model's clock and fills in op.tick even when it returns false.
        // In that case no wait ends, so neither the ready queues nor the logs change.
        if (op.kind == Op::time_passes && !timeouts_due(op)) {
            return 0;
        }
        if (op.kind >= Op::isr_send) {
            in_isr_ = true;
            // Larger than the index of any ready queue, so it stands for "nobody woken" until
            // make_runnable() lowers it.
            isr_woken_ = SCHED_PRIO_LEVELS;
            rc = apply_isr(op);
            in_isr_ = false;
            /* The handler's exit yields when it woke someone more urgent:
             * the interrupted thread goes behind its equals. */
            if (isr_woken_ < t[me].prio) {
                // The interrupted thread is still first in its queue: woken threads are appended,
                // and change_priority() puts the active thread in front. If A runs, B has A's
                // priority and the handler wakes a more urgent C, the order becomes C, B, A.
                auto &q = rq[t[me].prio];
                q.pop_front();
                q.push_back(me);
            }
        }
        else {
            apply_thread(t[me], op);
        }
        settle();
        return rc;
    }

private:
    // The thread that ran when the operation began. change_priority() needs it because front() may
    // already name another thread halfway through an operation.
    kernel_pid_t active_ = KERNEL_PID_UNDEF;
    bool in_isr_ = false;
    unsigned isr_woken_ = 0;
    uint64_t timers_set_ = 0;

    /* --- time --- */

    /* Where the clock stops: at the first timeout within op.timeout_us
     * ticks (which the timer's interrupt then ends), else that far on. */
    bool timeouts_due(Op &op)
    {
        // For time_passes, timeout_us counts ticks. The limit only shrinks in the loop, so the
        // order of the threads has no influence. With the clock at 100, 20 ticks to pass and
        // deadlines at 112 and 108, it goes from 120 to 112 to 108; the wait due at 112 stays for
        // a later step.
        uint64_t tick = now + op.timeout_us;
        bool due = false;
        for (const auto &[pid, x] : t) {
            if (x.timed && x.deadline <= tick) {
                tick = x.deadline;
                due = true;
            }
        }
        // let_time_pass() moves the fake clock to this tick, which keeps the two clocks equal. The
        // maximum rules out a step backwards.
        op.tick = std::max(now, tick);
        now = op.tick;
        return due;
    }

    void set_timer(MThread &x, uint64_t timeout_us)
    {
        // Called after the operation took effect. A call that finished at once is not waiting and
        // gets no timer.
        if (x.wait == Wait::none) {
            return;
        }
        x.timed = true;
        // The kernel's own conversion from microseconds to ticks is used, so that rounding cannot
        // make the two deadlines differ.
        x.deadline = now + timer_ticks_from_us(timeout_us);
        x.timer_order = ++timers_set_;
    }

    /* The timer's interrupt: every wait due ends, in deadline order. */
    void expire_due()
    {
        // The waits are collected first and ended afterwards, because their order decides the
        // order of equal priorities in the ready queue. Ending one wait does not end another here:
        // it can change priorities, but it hands over neither a mutex nor a lock.
        std::vector<MThread *> due;
        for (auto &[pid, x] : t) {
            if (x.timed && x.deadline <= now) {
                due.push_back(&x);
            }
        }
        std::sort(due.begin(), due.end(), [](const MThread *a, const MThread *b) {
            return a->deadline != b->deadline ? a->deadline < b->deadline : a->timer_order < b->timer_order;
        });
        for (MThread *x : due) {
            time_out(*x);
        }
    }

    void time_out(MThread &x)
    {
        // The kind of wait and the lock are saved, since the lines below clear both. The thread
        // must leave its wait list before that, because ordered_list() finds the list from these
        // same fields.
        const Wait was = x.wait;
        const int lock = x.pi_wait;
        if (WaitList *list = ordered_list(x)) {
            erase(*list, x.pid);
        }
        x.pi_wait = -1;
        make_runnable(x);
        const std::string result = result_text(x.op.c_str(), -ETIMEDOUT);
        // A condition waiter has to hold the mutex again before its call returns, so -ETIMEDOUT is
        // kept until lock_mutex() logs it.
        if (was == Wait::cond) {
            x.relock = true;
            x.relock_result = result;
        }
        else {
            x.log.push_back(result);
        }
        // The waiter that left may have been the one lending its priority, so the owner, and
        // whoever the owner waits for in turn, may have to drop back.
        if (was == Wait::pi) {
            propagate(lock);
        }
    }

    // The thread must be in the list; erasing the end iterator that a failed search returns is
    // undefined.
    static void erase(WaitList &list, kernel_pid_t pid) { list.erase(std::find(list.begin(), list.end(), pid)); }
    static void erase(std::deque<kernel_pid_t> &q, kernel_pid_t pid) { q.erase(std::find(q.begin(), q.end(), pid)); }

    /* Behind every waiter of the same or a more urgent priority. */
    void insert(WaitList &list, kernel_pid_t pid)
    {
        const uint8_t p = t[pid].prio;
        // Smaller numbers are more urgent. In a list with priorities 3, 5, 5, 8 a new waiter of
        // priority 5 goes directly before the 8.
        list.insert(std::find_if(list.begin(), list.end(), [&](kernel_pid_t o) { return t[o].prio > p; }), pid);
    }

    // Takes the thread off its ready queue. Callers whose wait has a list add the thread to it
    // themselves, except for a receiver or a caller awaiting its reply, which stand in no list.
    void block(MThread &x, Wait w)
    {
        x.wait = w;
        erase(rq[x.prio], x.pid);
    }

    // The caller must already have removed the thread from its wait list. Clearing `timed` cancels
    // the timeout, so a wait that ended early cannot expire later.
    void make_runnable(MThread &x)
    {
        x.wait = Wait::none;
        x.timed = false;
        rq[x.prio].push_back(x.pid);
        if (in_isr_) {
            isr_woken_ = std::min<unsigned>(isr_woken_, x.prio);
        }
    }

    // Logs the result at the moment of waking, although the real thread writes it once it runs.
    // compare() allows for this lag of one entry.
    void wake(MThread &x, const std::string &result)
    {
        make_runnable(x);
        x.log.push_back(result);
    }

    /* A woken condition waiter takes the mutex as soon as it runs. */
    void settle()
    {
        // If the front thread finds the mutex taken, it blocks and another comes to the front,
        // which may need the mutex as well; hence the loop. Less urgent waiters keep `relock` set
        // and go through this in a later step, when they reach the front.
        for (;;) {
            MThread &x = t[front()];
            if (!x.relock) {
                return;
            }
            x.relock = false;
            active_ = x.pid;
            lock_mutex(x, x.relock_result);
        }
    }

    // Serves both a plain lock and the return from a condition wait. `done` is the text that shows
    // the mutex is held: logged now if the mutex is free, otherwise stored for unlock_mutex() to
    // log.
    void lock_mutex(MThread &x, const std::string &done)
    {
        if (!mutex_locked) {
            mutex_locked = true;
            x.log.push_back(done);
            return;
        }
        x.on_mutex = done;
        block(x, Wait::mutex);
        insert(mutex_w, x.pid);
    }

    void unlock_mutex()
    {
        if (!mutex_locked) {
            return;
        }
        if (mutex_w.empty()) {
            mutex_locked = false;
            return;
        }
        // The mutex goes directly to the first waiter and mutex_locked stays true, so a thread
        // that runs before the woken one cannot take it in between.
        MThread &w = t[mutex_w.front()];
        mutex_w.erase(mutex_w.begin());
        wake(w, w.on_mutex);
    }

    // With `all` false at most the first waiter wakes; without waiters nothing is remembered.
    // Being woken does not finish the call: settle() has the thread take the mutex first.
    void signal(bool all)
    {
        while (!cond_w.empty()) {
            MThread &w = t[cond_w.front()];
            cond_w.erase(cond_w.begin());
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
        // The unit goes straight to the first waiter and sema_value stays as it is. Counting it up
        // as well would let a second wait succeed on one post.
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

    // Returns the bits a waiter would take, or 0 if it has to wait. With bits 6 and mask 3, "any"
    // gives 2 and "all" gives 0. The mask must not be 0, or an "all" that is met would look like
    // one that is not; next_op() picks masks from 1 to 15.
    static uint32_t satisfied(uint32_t bits, uint32_t mask, bool all)
    {
        const uint32_t present = bits & mask;
        return (all ? present == mask : present != 0) ? present : 0;
    }

    void set_flags(uint32_t mask)
    {
        flag_bits |= mask;
        // Waiters are served in list order and use up the bits they get. With flags 6 and two
        // "any" waiters of masks 2 and 6, the first gets 2 and the second the remaining 4. The
        // index moves on only past a waiter that stays, since erasing one shifts the next into its
        // place.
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
        // The order of the checks decides the result. A thread may send to itself while its queue
        // has room; with a full queue it gets -EAGAIN if it does not block and -EDEADLK if it
        // would. A handler passes a null `x` with `blocking` false and so returns before `x` is
        // used.
        if (!is_thread(to)) {
            return -ESRCH;
        }
        MThread &r = t[to];
        // A thread waits to receive only when its queue and its list of senders are both empty, so
        // handing the message over directly overtakes nothing.
        if (r.wait == Wait::recv) {
            wake(r, text(r.op.c_str(), m));
            return 0;
        }
        if (r.queue.size() < r.queue_size) {
            r.queue.push_back(m);
            return 0;
        }
        if (!blocking) {
            return -EAGAIN;
        }
        if (to == from) {
            return -EDEADLK;
        }
        x->out = m;
        x->peer = to;
        x->wants_reply = false;
        block(*x, Wait::send);
        insert(r.senders, x->pid);
        return -1;
    }

    // Called once the message of `s` has been taken or queued. A plain sender is finished and
    // wakes; a caller stays blocked and now waits for the answer, without passing through a ready
    // queue.
    void release_sender(MThread &r, MThread &s)
    {
        erase(r.senders, s.pid);
        if (!s.wants_reply) {
            wake(s, s.op + "=0");
            return;
        }
        s.wait = Wait::reply;
        s.peer = r.pid;
    }

    void receive(MThread &x, bool blocking)
    {
        MMsg m{};
        if (!x.queue.empty()) {
            m = x.queue.front();
            x.queue.pop_front();
            // The first blocked sender fills the slot just freed, which keeps its message ahead of
            // later sends. With 7 and 8 in a queue of two and a sender waiting with 9, the
            // receiver gets 7 and the queue then holds 8 and 9.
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
        // Unlike send(), a call to oneself fails even when the queue has room, since the caller
        // would wait for its own answer.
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
            // The caller waits as a sender for now. release_sender() turns this into a wait for
            // the reply when the receiver takes or queues the message.
            return;
        }
        block(x, Wait::reply);
    }

    void reply(MThread &x, kernel_pid_t to, const MMsg &m)
    {
        if (!is_thread(to)) {
            x.log.push_back(result_text("reply", -ESRCH));
            return;
        }
        MThread &c = t[to];
        // Only the thread that was called may answer. A caller counts as waiting for its reply
        // from the moment its message is queued, so an answer may reach it before the request has
        // been read.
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
        // The first waiter of a lock is its most urgent, so one look per held lock is enough. The
        // waiter's current priority counts, not its base, which lets inheritance pass along a
        // chain of locks.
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
        if (x.prio == p) {
            return;
        }
        // A blocked thread is in no ready queue, so only its number changes, and the caller has to
        // reorder its wait list. The running thread goes to the front of its new queue and so does
        // not lose its turn to equals; others go to the back.
        if (x.wait == Wait::none) {
            erase(rq[x.prio], x.pid);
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
        // Waits for the mutex fall under the default: such a waiter keeps its place in mutex_w
        // when its priority changes. Waits to receive or for a reply have no list.
        switch (x.wait) {
        case Wait::sema: return &sema_w;
        case Wait::cond: return &cond_w;
        case Wait::flags: return &flags_w;
        case Wait::pi: return &pi_w[x.pi_wait];
        case Wait::send: return &t[x.peer].senders;
        default: return nullptr;
        }
    }

    void propagate(int lock)
    {
        // Follows owner after owner until a priority stays the same, since nothing beyond it can
        // change then. Say a thread of priority 8 holds lock 0, one of priority 5 holds lock 1 and
        // waits for lock 0: when a thread of priority 3 waits for lock 1, both owners rise to 3.
        for (int link = 0; lock >= 0 && link < MAXTHREADS; ++link) {
            MThread &o = t[pi_owner[lock]];
            const uint8_t p = effective(o);
            if (p == o.prio) {
                return;
            }
            change_priority(o, p);
            // insert() reads the new priority, so it must run after change_priority(). The owner
            // lands behind waiters that already had this priority.
            if (WaitList *list = ordered_list(o)) {
                erase(*list, o.pid);
                insert(*list, o.pid);
            }
            lock = o.wait == Wait::pi ? o.pi_wait : -1;
        }
    }

    // Walks from the lock to its owner and on to the lock that owner waits for. The walk ends
    // because acquire() refuses every wait that would close a ring. The first lock must have an
    // owner.
    bool closes_cycle(int lock, kernel_pid_t pid)
    {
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
        // A thread that already owns the lock gets -EDEADLK even from a try. A longer ring is
        // looked for only when the call would block, because a try that fails leaves nobody
        // waiting; it gets -EBUSY.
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
            // propagate() reads the first waiter of the lock through effective(), so the thread
            // must be in the list before it is called.
            x.pi_wait = lock;
            block(x, Wait::pi);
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
            // The most urgent waiter gets the lock directly. Its priority needs no update: the
            // waiters left behind it are no more urgent than it is.
            MThread &n = t[pi_w[lock].front()];
            pi_w[lock].erase(pi_w[lock].begin());
            n.pi_wait = -1;
            wake(n, n.op + "=0");
            grant(lock, n);
        }
        // The lock is already out of x.held, so the priority lent through it falls away here,
        // while one lent through another held lock remains.
        change_priority(x, effective(x));
        x.log.push_back(result_text("release", 0));
    }

    // Must give the names that perform() logs. Kinds that share a name there, such as wait_any and
    // wait_all, share it here; otherwise correct results would be reported as differences.
    static const char *result_name(Op::Kind kind)
    {
        switch (kind) {
        case Op::send:
        case Op::try_send: return "send";
        case Op::receive:
        case Op::try_receive: return "recv";
        case Op::cond_wait_op: return "cond_wait";
        case Op::wait_any:
        case Op::wait_all: return "wait_flags";
        case Op::try_any: return "try_flags";
        case Op::wait_any_t: return "wait_flags_t";
        case Op::pi_acquire: return "acquire";
        case Op::pi_try: return "try_acquire";
        case Op::pi_acquire_t: return "acquire_t";
        case Op::recv_t: return "recv_t";
        default: return op_names[kind];
        }
    }

    void apply_thread(MThread &x, const Op &op)
    {
        const MMsg m{x.pid, op.type, op.value};
        int rc = 0;
        // Set before the operation, because whoever ends the wait later builds the result text
        // from it.
        x.op = result_name(op.kind);
        switch (op.kind) {
        case Op::send:
        case Op::try_send:
        case Op::send_t:
            // A timeout of 0 makes send_t behave like a try. A result of -1 means that the thread
            // is now waiting and its result will be logged when the wait ends.
            rc = send(&x, x.pid, op.to, m, op.kind == Op::send || (op.kind == Op::send_t && op.timeout_us != 0));
            if (rc != -1) {
                x.log.push_back(result_text(x.op.c_str(), rc));
            }
            break;
        case Op::call: call(x, op.to, m); break;
        case Op::receive: receive(x, true); break;
        case Op::try_receive: receive(x, false); break;
        case Op::recv_t: receive(x, op.timeout_us != 0); break;
        case Op::reply: reply(x, op.to, m); break;
        case Op::sema_post: x.log.push_back(result_text("sema_post", post())); break;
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
        case Op::mutex_lock_op: lock_mutex(x, "lock"); break;
        case Op::mutex_unlock_op: unlock_mutex(); break;
        case Op::cond_wait_op:
        case Op::cond_wait_t:
            // Waiting without a locked mutex fails at once. Otherwise the thread waits even with a
            // timeout of 0, unlike the other timed calls, and its result comes through the timer
            // and the retaking of the mutex.
            if (!mutex_locked) {
                x.log.push_back(result_text(x.op.c_str(), -EPERM));
                break;
            }
            block(x, Wait::cond);
            insert(cond_w, x.pid);
            unlock_mutex();
            break;
        case Op::cond_signal_op: signal(false); break;
        case Op::cond_broadcast_op: signal(true); break;
        case Op::flags_set: set_flags(op.value); break;
        case Op::wait_any:
        case Op::wait_all:
        case Op::try_any:
        case Op::wait_any_t: {
            const bool all = op.kind == Op::wait_all;
            const uint32_t bits = satisfied(flag_bits, op.value, all);
            // The bits found are used up. When the wait is not met `bits` is 0 and nothing is
            // cleared.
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
            x.log.push_back(result_text("clear", static_cast<int>(flag_bits)));
            flag_bits &= ~op.value;
            break;
        case Op::pi_acquire: acquire(x, static_cast<int>(op.value), true); break;
        case Op::pi_release: release(x, static_cast<int>(op.value)); break;
        case Op::pi_try: acquire(x, static_cast<int>(op.value), false); break;
        case Op::pi_acquire_t: acquire(x, static_cast<int>(op.value), op.timeout_us != 0); break;
        default: std::abort();
        }
        // Relies on the order of Op::Kind: the kinds that reach this function from send_t on are
        // the timed calls.
        if (op.kind >= Op::send_t) {
            set_timer(x, op.timeout_us);
        }
    }

    int apply_isr(const Op &op)
    {
        switch (op.kind) {
        // The null thread is allowed because a handler's send does not block. KERNEL_PID_ISR is
        // the sender the receiver must see.
        case Op::isr_send: return send(nullptr, KERNEL_PID_ISR, op.to, MMsg{KERNEL_PID_ISR, op.type, op.value}, false);
        case Op::isr_post: return post();
        case Op::isr_set: set_flags(op.value); return 0;
        case Op::isr_signal: signal(false); return 0;
        case Op::isr_unlock: unlock_mutex(); return 0;
        case Op::isr_receive:
        case Op::isr_acquire:
        case Op::isr_wait: return -EPERM;
        // timeouts_due() has already moved `now` to the tick of the first deadline, so exactly the
        // waits due there end.
        case Op::time_passes: expire_due(); return 0;
        default: std::abort();
        }
    }
};

/* ---------------- comparing the two ---------------- */

std::vector<kernel_pid_t> kernel_list(const list_node_t &head)
{
    std::vector<kernel_pid_t> out;
    // A list ends at null or at the all-ones pointer. A mutex whose head holds the latter counts
    // as locked in compare(), but has no waiters.
    for (const list_node_t *n = head.next; n != nullptr && n != reinterpret_cast<list_node_t *>(UINTPTR_MAX);
         n = n->next) {
        out.push_back(container_of(n, thread_t, rq_entry)->pid);
    }
    return out;
}

uint8_t expected_status(const Model &model, const MThread &x)
{
    switch (x.wait) {
    case Wait::none: return x.pid == model.front() ? STATUS_RUNNING : STATUS_PENDING;
    case Wait::recv: return STATUS_RECEIVE_BLOCKED;
    case Wait::send: return STATUS_SEND_BLOCKED;
    case Wait::reply: return STATUS_REPLY_BLOCKED;
    case Wait::flags: return x.all ? STATUS_FLAG_BLOCKED_ALL : STATUS_FLAG_BLOCKED_ANY;
    // Waits for the semaphore, the mutex, the condition variable and the locks share one status in
    // the kernel. The wait lists tell them apart.
    default: return STATUS_MUTEX_BLOCKED;
    }
}

std::vector<std::string> kernel_queue(const thread_t *k)
{
    std::vector<std::string> out;
    if (k->msg_array != nullptr) {
        // The counters run on freely and are masked only to find the slot, so != also works after
        // they wrap. With mask 3, read count 6 and write count 9, slots 2, 3 and 0 are listed,
        // oldest first.
        for (unsigned i = k->msg_queue.read_count; i != k->msg_queue.write_count; ++i) {
            const msg_t &m = k->msg_array[i & k->msg_queue.mask];
            out.push_back(msg_text("q", m.sender_pid, m.type, m.content.value));
        }
    }
    return out;
}

/* Everything the model says, against the kernel; the first difference. */
std::string compare(const Model &model)
{
    // The two sides are compared as printed text, so containers of different types can be matched
    // as long as they print alike. Small integer types are cast to int by the callers, because
    // they could print as characters.
    auto differs = [](const std::string &what, auto kernel, auto expected) {
        return ::testing::PrintToString(kernel) == ::testing::PrintToString(expected)
                   ? std::string()
                   : what + ": kernel " + ::testing::PrintToString(kernel) + ", model " +
                         ::testing::PrintToString(expected);
    };
    std::vector<std::string> found;
    found.push_back(differs("running", static_cast<int>(sched_active_pid), static_cast<int>(model.front())));
    found.push_back(differs("semaphore waiters", kernel_list(sema.waiters), model.sema_w));
    found.push_back(differs("semaphore value", sema.value, model.sema_value));
    found.push_back(differs("mutex waiters", kernel_list(mutex.queue), model.mutex_w));
    found.push_back(differs("mutex locked", mutex.queue.next != nullptr, model.mutex_locked));
    found.push_back(differs("condition waiters", kernel_list(cond.waiters), model.cond_w));
    found.push_back(differs("flag waiters", kernel_list(flags.waiters), model.flags_w));
    found.push_back(differs("flags", flags.flags, model.flag_bits));
    for (int l = 0; l < 2; ++l) {
        found.push_back(differs("lock " + std::to_string(l) + " waiters", kernel_list(pi[l].waiters), model.pi_w[l]));
        found.push_back(differs("lock " + std::to_string(l) + " owner", static_cast<int>(pi[l].owner),
                                static_cast<int>(model.pi_owner[l])));
    }
    for (const auto &[pid, x] : model.t) {
        const thread_t *k = thread_of(pid);
        const std::string who = "thread " + std::to_string(pid);
        found.push_back(differs(who + " status", static_cast<int>(k->status),
                                static_cast<int>(expected_status(model, x))));
        found.push_back(differs(who + " priority", static_cast<int>(k->priority), static_cast<int>(x.prio)));
        found.push_back(differs(who + " senders", kernel_list(k->msg_waiters), x.senders));
        std::vector<std::string> queue;
        for (const MMsg &m : x.queue) {
            queue.push_back(msg_text("q", m.from, m.type, m.value));
        }
        found.push_back(differs(who + " queue", kernel_queue(k), queue));
        /* A thread's last result reaches its log once it runs again. */
        const auto &seen = host.log[pid];
        // Being behind is accepted for exactly one result and only for a thread that is not
        // running. The running thread must have logged everything the model predicts.
        const bool lagging = seen.size() + 1 == x.log.size() && pid != model.front();
        // The end is limited to the shorter log, so it stays within x.log. If the thread logged
        // more than the model, the lengths differ and the comparison is false.
        const bool prefix = std::equal(seen.begin(), seen.end(), x.log.begin(),
                                       x.log.begin() + static_cast<long>(std::min(seen.size(), x.log.size())));
        if (!prefix || !(seen.size() == x.log.size() || lagging)) {
            found.push_back(differs(who + " results", seen, x.log));
        }
    }
    std::string all;
    for (const auto &f : found) {
        if (!f.empty()) {
            all += (all.empty() ? "" : "\n  ") + f;
        }
    }
    return all;
}

/* The message in a result text "<name>=0:<from>:<type>:<value>" of a
 * receive or a call, if any. */
bool parse_delivery(const std::string &text, kernel_pid_t to, Delivery *d)
{
    const std::size_t at = text.find("=0:");
    const std::string name = text.substr(0, at);
    unsigned from = 0, type = 0, value = 0;
    // Flag results such as "wait_flags=0:5" also contain "=0:", so the name has to be checked as
    // well.
    if (at == std::string::npos || (name != "recv" && name != "recv_t" && name != "call") ||
        std::sscanf(text.c_str() + at + 3, "%u:%u:%u", &from, &type, &value) != 3) {
        return false;
    }
    *d = {static_cast<kernel_pid_t>(from), to, value, name == "call"};
    return true;
}

/* Sent exactly once, in order per sender and receiver: what was received
 * (by the threads, or handed to a woken thread that has not run yet), then
 * what waits in the queues, is each sender's sends in order with none
 * doubled, and holds every send that returned 0. */
std::string check_deliveries(const Model &model)
{
    // Keyed by sender, receiver and whether it is a reply. Replies get their own sequence because
    // they do not pass through the queue and may overtake messages.
    std::map<std::tuple<int, int, bool>, std::vector<uint32_t>> got;
    for (const auto &d : host.received) {
        got[{d.from, d.to, d.reply}].push_back(d.value);
    }
    for (const auto &[pid, x] : model.t) {
        Delivery d{};
        // compare() has passed by now, so a thread is at most one result behind and the last entry
        // is the missing one. It belongs after what the thread received and before what is still
        // queued, since the order is checked below.
        if (host.log[pid].size() < x.log.size() && parse_delivery(x.log.back(), pid, &d)) {
            got[{d.from, d.to, d.reply}].push_back(d.value);
        }
        for (const MMsg &m : x.queue) {
            got[{m.from, pid, false}].push_back(m.value);
        }
    }
    for (const auto &[key, values] : got) {
        // next_value_ only grows, so values sent later are larger. Gaps are normal, because failed
        // sends and other operations use up numbers too; a smaller or equal neighbour means
        // reordering or doubling.
        if (!std::is_sorted(values.begin(), values.end()) ||
            std::adjacent_find(values.begin(), values.end()) != values.end()) {
            return "messages from " + std::to_string(std::get<0>(key)) + " to " + std::to_string(std::get<1>(key)) +
                   " out of order or doubled: " + ::testing::PrintToString(values);
        }
    }
    // Checked in this direction only: a call still waiting for its reply may have had its request
    // received although it is not yet in host.sent.
    for (const auto &d : host.sent) {
        const auto &values = got[{d.from, d.to, d.reply}];
        if (std::find(values.begin(), values.end(), d.value) == values.end()) {
            return "message " + std::to_string(d.value) + " from " + std::to_string(d.from) + " to " +
                   std::to_string(d.to) + " was sent but never arrived";
        }
    }
    return {};
}

/* ---------------- the random driver ---------------- */

class Episode {
public:
    explicit Episode(uint64_t seed) : rng_(seed) {}

    Op next_op(const Model &model)
    {
        Op op{};
        // The idle thread must not block, or front() would find no runnable thread. While it runs,
        // only interrupts and passing time are picked; otherwise they make up about a fifth of the
        // steps.
        const bool idle = model.front() == idle_pid;
        const bool in_handler = idle || pick(5) == 0;
        op.kind = in_handler ? static_cast<Op::Kind>(Op::isr_send + pick(Op::kinds - Op::isr_send))
                             : static_cast<Op::Kind>(pick(Op::isr_send));
        // Target and type are drawn for every kind, used or not. The sequence of draws is what a
        // seed replays, so adding, removing or moving a draw changes the episode behind each seed.
        op.to = pick_target();
        op.type = static_cast<uint16_t>(pick(4));
        switch (op.kind) {
        case Op::flags_set:
        case Op::isr_set:
        case Op::wait_any:
        case Op::wait_all:
        case Op::try_any:
        case Op::flags_clear: op.value = 1 + pick(15); break;
        case Op::pi_acquire:
        case Op::pi_release:
        case Op::pi_try:
        case Op::pi_acquire_t:
        case Op::isr_acquire: op.value = pick(2); break;
        case Op::wait_any_t: op.value = 1 + pick(15); break;
        // Growing numbers make each message recognisable and let check_deliveries() test the order
        // by value.
        default: op.value = next_value_++; break;
        }
        static constexpr uint64_t timeouts_us[] = {0, 50, 200, 1000};
        static constexpr uint64_t passing_ticks[] = {1, 5, 20, 60};
        // timeout_us holds microseconds for the timed calls and ticks for time_passes. The 0 among
        // the timeouts covers calls that must not wait, except for the condition wait.
        op.timeout_us = op.kind == Op::time_passes ? passing_ticks[pick(4)] : timeouts_us[pick(4)];
        return op;
    }

    kernel_pid_t idle_pid = KERNEL_PID_UNDEF;
    std::vector<kernel_pid_t> workers;

private:
    unsigned pick(unsigned n) { return static_cast<unsigned>(rng_() % n); }

    kernel_pid_t pick_target()
    {
        const unsigned r = pick(12);
        if (r == 0) {
            return no_thread;
        }
        if (r == 1) {
            return KERNEL_PID_ISR;
        }
        // r is 2 to 11 here. With four workers, the first two are picked by two of these values
        // each and the last two by three each.
        return workers[r % workers.size()];
    }

    std::mt19937_64 rng_;
    uint32_t next_value_ = 1;
};

std::string describe(const Op &op)
{
    return std::string(op_names[op.kind]) + "(to " + std::to_string(op.to) + ", " + std::to_string(op.value) +
           ", timeout " + std::to_string(op.timeout_us) + ")";
}

uint64_t env_number(const char *name, uint64_t fallback)
{
    const char *text = std::getenv(name);
    // An unset or empty variable gives the fallback. Base 0 also accepts hexadecimal with 0x and
    // octal with a leading 0; text that is no number gives 0.
    return text != nullptr && *text != '\0' ? std::strtoull(text, nullptr, 0) : fallback;
}

class MessagingModelTest : public KernelTest {
protected:
    /* One episode from `seed`; returns the first difference, or nothing. */
    std::string run_episode(uint64_t seed, int *steps_run)
    {
        reset_kernel();
        arch_stub::reset();
        // Thread numbers may be the same in the next episode, so logs left from the last one would
        // be taken for this one's.
        host = HostSide{};
        sema_init(&sema, 0, sema_max);
        mutex = MUTEX_INIT;
        cond_init(&cond);
        event_flags_init(&flags);
        pi_lock_init(&pi[0]);
        pi_lock_init(&pi[1]);
        fake_timer::reset();

        HostThreads threads;
        Model model;
        Episode episode(seed);
        episode.idle_pid = create(THREAD_PRIORITY_IDLE);
        threads.adopt(episode.idle_pid);
        model.add(episode.idle_pid, THREAD_PRIORITY_IDLE, 0);
        for (int i = 0; i < worker_count; ++i) {
            const kernel_pid_t pid = create(worker_specs[i].priority);
            threads.adopt(pid);
            model.add(pid, worker_specs[i].priority, worker_specs[i].queue_size);
            /* What msg_init_queue() would do on that thread. */
            if (worker_specs[i].queue_size != 0) {
                thread_of(pid)->msg_array = queue_storage[i];
                cib_init(&thread_of(pid)->msg_queue, worker_specs[i].queue_size);
            }
            episode.workers.push_back(pid);
        }
        threads.start();

        std::deque<std::string> trace;
        for (int step = 0; step < steps_per_episode; ++step) {
            Op op = episode.next_op(model);
            trace.push_back(std::to_string(step) + ": " + std::to_string(model.front()) + " " + describe(op));
            if (trace.size() > 24) {
                trace.pop_front();
            }
            // The model goes first, because it works out op.tick, which perform() needs to move
            // the fake clock. The trace line above is written before that, so it names the thread
            // that carries out the operation.
            const int expected_isr = model.apply(op);
            host.isr_result = 0;
            threads.run(&perform, &op);
            ++*steps_run;
            std::string diff = compare(model);
            // Results of a thread's own calls are compared through the logs; a handler has no log,
            // so its result is checked here.
            if (diff.empty() && op.kind >= Op::isr_send && host.isr_result != expected_isr) {
                diff = "handler result " + std::to_string(host.isr_result) + ", model " + std::to_string(expected_isr);
            }
            if (!diff.empty()) {
                std::string text = "seed " + std::to_string(seed) + ", step " + std::to_string(step) + ": " + diff +
                                   "\nlast steps (running thread, operation):\n";
                for (const auto &line : trace) {
                    text += "  " + line + "\n";
                }
                return text;
            }
        }
        // Done before the leftover timers are fired, since that wakes threads and moves the kernel
        // away from the model's final state.
        const std::string lost = check_deliveries(model);
        /* No timer may outlive the stacks of the threads left waiting. */
        static Op expire_all{};
        expire_all.kind = Op::time_passes;
        expire_all.tick = UINT64_MAX / 2;
        // Firing an alarm may let a woken thread preempt the one that fires it, so the job is
        // handed out again to whoever runs until no alarm is set. The count bounds the loop if
        // alarms kept coming.
        for (int i = 0; i < 1000 && fake_timer::alarm; ++i) {
            threads.run(&perform, &expire_all);
        }
        return lost.empty() ? lost : "seed " + std::to_string(seed) + ": " + lost;
    }
};

TEST_F(MessagingModelTest, RandomOperationsMatchTheReferenceModel)
{
    const uint64_t base = env_number("TARN_MODEL_SEED", 1);
    const uint64_t seconds = env_number("TARN_MODEL_SECONDS", 0);
    const uint64_t episodes = env_number("TARN_MODEL_EPISODES", 600);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    int steps = 0;
    uint64_t done = 0;
    for (; seconds != 0 ? std::chrono::steady_clock::now() < until : done < episodes; ++done) {
        // Each episode has its own seed, counted up from the base: a base of 10 and three episodes
        // use 10, 11 and 12. The first failure ends the test.
        const std::string failure = run_episode(base + done, &steps);
        ASSERT_TRUE(failure.empty()) << failure;
    }
    std::printf("messaging model: %llu episodes (seeds %llu to %llu), %d steps\n",
                static_cast<unsigned long long>(done), static_cast<unsigned long long>(base),
                static_cast<unsigned long long>(base + done - 1), steps);
}

}
