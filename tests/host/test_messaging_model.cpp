/*
 * Random sequences of operations by several threads and interrupt handlers
 * on messages, a semaphore, the mutex with a condition variable, event flags
 * and two priority-inheritance locks, over threads that really block
 * (HostThreads). Threads are created and end (return) among them, with
 * senders and callers waiting on them, locks held and timers set in their
 * stacks; a thread's stack area is scribbled over once it has ended and
 * given to a later thread. After every step the kernel's state is compared
 * with a small reference model (messaging_model.h): which threads exist, who
 * runs, every thread's status and priority, who waits where and in which
 * order, counts, flags, owners and queues, the stack timers that fired, and
 * the result of every call that has returned. An end that must panic (a
 * pi_lock still held) is carried out in a forked child, whose report is
 * checked; the episode goes on without it. At the end of each episode every
 * message sent is checked to have been received (or to wait in a queue, or
 * to have been in the queue of a thread that ended) exactly once, in order
 * per sender and receiver.
 *
 * Each episode prints nothing unless it fails; the base seed is printed.
 * TARN_MODEL_SEED sets the base seed, TARN_MODEL_EPISODES the number of
 * episodes and TARN_MODEL_SECONDS runs episodes for that long instead
 * (`make soak`). A failure names the seed of its episode, which replays it
 * alone with TARN_MODEL_EPISODES=1.
 */
#include "host_threads.h"
#include "kernel_fixture.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <new>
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
#include "thread_end.h"
#include "timer.h"
#include "timer_arch.h"

#include "messaging_model.h"

namespace {

using namespace messaging_model;

constexpr int steps_per_episode = 160;
constexpr int worker_count = 4;
/* At most this many threads besides idle; the identifiers they can have. */
constexpr unsigned max_workers = 8;
constexpr kernel_pid_t first_worker = KERNEL_PID_FIRST + 1;
/* Identifiers that name no thread. */
constexpr kernel_pid_t no_thread = 20;
/* Created threads' priorities: above, between and below the workers'. */
constexpr uint8_t created_priorities[] = {2, 4, 5, 7, 9};
constexpr int stack_area_size = 256;
/* Where a thread's stack timer lies: above the guard word, below the first
 * context. */
constexpr std::size_t stack_timer_offset = 16;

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

/* Replies travel apart from messages: they may overtake queued ones. */
struct Delivery {
    kernel_pid_t from, to;
    uint32_t value;
    bool reply;
    bool ended = false; /* not a delivery: `to` ended here */
};

/* What the threads saw, written only after each call returned. */
struct HostSide {
    std::map<kernel_pid_t, std::vector<std::string>> log;
    std::vector<Delivery> sent;     /* sends that returned 0 */
    std::vector<Delivery> received; /* in the order the receivers got them */
    int isr_result = 0;
    unsigned stack_timers_fired = 0;
    std::vector<char *> free_areas;                       /* for threads to be created */
    std::map<kernel_pid_t, const thread_t *> timer_owner; /* whose stack timer is initialised */
} host;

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
    case Op::isr_post:
        host.isr_result = sema_post(&sema);
        break;
    case Op::isr_set:
        event_flags_set(&flags, op.value);
        break;
    case Op::isr_signal:
        cond_signal(&cond);
        break;
    case Op::isr_unlock:
        mutex_unlock(&mutex);
        break;
    case Op::isr_receive:
        host.isr_result = msg_receive(&m);
        break;
    case Op::isr_acquire:
        host.isr_result = pi_lock_acquire(&pi[op.value]);
        break;
    case Op::isr_wait:
        host.isr_result = event_flags_wait_any(&flags, 1, &got);
        break;
    default:
        std::abort();
    }
}

void count_stack_timer(void *)
{
    ++host.stack_timers_fired;
}

tarn_timer_t *stack_timer_of(kernel_pid_t pid)
{
    return reinterpret_cast<tarn_timer_t *>(thread_of(pid)->stack_start + stack_timer_offset);
}

bool holds_pi_lock(kernel_pid_t pid)
{
    return pi[0].owner == pid || pi[1].owner == pid;
}

/* Ends the running thread in a forked child, where it must panic; the
 * result names what the report named, or says what went wrong. */
std::string end_in_child()
{
    std::fflush(stdout);
    int fds[2];
    if (pipe(fds) != 0) {
        return "end=no-pipe";
    }
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        dup2(fds[1], STDOUT_FILENO);
        try {
            sched_task_exit();
        } catch (const arch_stub::Halted &) {
            std::fflush(stdout);
            _exit(arch_stub::primask_at_halt == 1 ? 0 : 3);
        } catch (...) {
        }
        _exit(2);
    }
    close(fds[1]);
    std::string report;
    char buf[256];
    for (ssize_t n; (n = read(fds[0], buf, sizeof(buf))) > 0;) {
        report.append(buf, static_cast<std::size_t>(n));
    }
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return "end=child-status:" + std::to_string(status) + ":" + report;
    }
    char name[32] = "";
    int pid = 0;
    void *lock = nullptr;
    if (std::sscanf(report.c_str(),
                    "*** TARN kernel panic:\nthread %31s (pid %d) ended holding pi_lock %p", name,
                    &pid, &lock) != 3) {
        return "end=report:" + report;
    }
    char expected[160];
    std::snprintf(
        expected, sizeof(expected),
        "*** TARN kernel panic:\nthread %s (pid %d) ended holding pi_lock %p\n\n*** halted.\n\n",
        name, pid, lock);
    if (report != expected) {
        return "end=report:" + report;
    }
    const int index = lock == &pi[0] ? 0 : lock == &pi[1] ? 1 : -1;
    return panic_text(name, static_cast<kernel_pid_t>(pid), index);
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
    const Op op = *static_cast<const Op *>(arg);
    const kernel_pid_t me = sched_active_pid;
    msg_t m = make_msg(op);
    msg_t in{};
    uint32_t got = 0;
    int rc = 0;
    switch (op.kind) {
    case Op::send:
    case Op::try_send:
        rc = op.kind == Op::send ? msg_send(&m, op.to) : msg_try_send(&m, op.to);
        host.log[me].push_back(result_text("send", rc));
        if (rc == 0) {
            host.sent.push_back({me, op.to, op.value, false});
        }
        break;
    case Op::call:
        rc = msg_send_receive(&m, &in, op.to);
        if (rc == 0) {
            host.sent.push_back({me, op.to, op.value, false});
        }
        log_received(me, "call", rc, in, true);
        break;
    case Op::receive:
        log_received(me, "recv", msg_receive(&in), in, false);
        break;
    case Op::try_receive:
        log_received(me, "recv", msg_try_receive(&in), in, false);
        break;
    case Op::reply: {
        msg_t request{};
        request.sender_pid = op.to;
        rc = msg_reply(&request, &m);
        host.log[me].push_back(result_text("reply", rc));
        if (rc == 0) {
            host.sent.push_back({me, op.to, op.value, true});
        }
        break;
    }
    case Op::sema_post:
        host.log[me].push_back(result_text("sema_post", sema_post(&sema)));
        break;
    case Op::sema_wait:
        host.log[me].push_back(result_text("sema_wait", sema_wait(&sema)));
        break;
    case Op::sema_try:
        host.log[me].push_back(result_text("sema_try", sema_try_wait(&sema)));
        break;
    case Op::mutex_lock_op:
        mutex_lock(&mutex);
        host.log[me].push_back("lock");
        break;
    case Op::mutex_unlock_op:
        mutex_unlock(&mutex);
        break;
    case Op::cond_wait_op:
        host.log[me].push_back(result_text("cond_wait", cond_wait(&cond, &mutex)));
        break;
    case Op::cond_signal_op:
        cond_signal(&cond);
        break;
    case Op::cond_broadcast_op:
        cond_broadcast(&cond);
        break;
    case Op::flags_set:
        event_flags_set(&flags, op.value);
        break;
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
        host.log[me].push_back(
            result_text("clear", static_cast<int>(event_flags_clear(&flags, op.value))));
        break;
    case Op::pi_acquire:
        host.log[me].push_back(result_text("acquire", pi_lock_acquire(&pi[op.value])));
        break;
    case Op::pi_release:
        host.log[me].push_back(result_text("release", pi_lock_release(&pi[op.value])));
        break;
    case Op::pi_try:
        host.log[me].push_back(result_text("try_acquire", pi_lock_try_acquire(&pi[op.value])));
        break;
    case Op::create: {
        char *area = host.free_areas.back();
        host.free_areas.pop_back();
        rc = thread_create(area, stack_area_size, static_cast<char>(op.value), 0, idle_entry,
                           nullptr, created_name);
        if (rc < 0) {
            host.free_areas.push_back(area);
        }
        host.log[me].push_back(result_text("create", rc));
        break;
    }
    case Op::end:
        if (holds_pi_lock(me)) {
            host.log[me].push_back(end_in_child());
            break;
        }
        /* As a return from the thread's function; HostThreads leaves the
         * context for the thread the kernel chooses. */
        host.log[me].clear();
        host.timer_owner.erase(me);
        host.received.push_back({KERNEL_PID_UNDEF, me, 0, false, true});
        try {
            sched_task_exit();
        } catch (const arch_stub::Halted &) {
            host.log[me].push_back("end=panic where none was due");
        }
        break;
    case Op::arm: {
        tarn_timer_t *timer = stack_timer_of(me);
        if (host.timer_owner[me] != thread_of(me)) {
            new (timer) tarn_timer_t TIMER_INIT(count_stack_timer, nullptr);
            host.timer_owner[me] = thread_of(me);
        }
        host.log[me].push_back(result_text("arm", timer_set(timer, op.timeout_us)));
        break;
    }
    case Op::send_t:
        rc = msg_send_timeout(&m, op.to, op.timeout_us);
        host.log[me].push_back(result_text("send_t", rc));
        if (rc == 0) {
            host.sent.push_back({me, op.to, op.value, false});
        }
        break;
    case Op::recv_t:
        log_received(me, "recv_t", msg_receive_timeout(&in, op.timeout_us), in, false);
        break;
    case Op::sema_wait_t:
        host.log[me].push_back(result_text("sema_wait_t", sema_wait_timeout(&sema, op.timeout_us)));
        break;
    case Op::cond_wait_t:
        host.log[me].push_back(
            result_text("cond_wait_t", cond_wait_timeout(&cond, &mutex, op.timeout_us)));
        break;
    case Op::wait_any_t:
        rc = event_flags_wait_any_timeout(&flags, op.value, &got, op.timeout_us);
        log_flags(me, "wait_flags_t", rc, got);
        break;
    case Op::pi_acquire_t:
        host.log[me].push_back(
            result_text("acquire_t", pi_lock_acquire_timeout(&pi[op.value], op.timeout_us)));
        break;
    case Op::time_passes:
        let_time_pass(op.tick);
        break;
    default:
        arch_stub::interrupt([&op] { in_handler(const_cast<Op *>(&op)); });
        break;
    }
}

/* ---------------- comparing the two ---------------- */

std::vector<kernel_pid_t> kernel_list(const list_node_t &head)
{
    std::vector<kernel_pid_t> out;
    for (const list_node_t *n = head.next;
         n != nullptr && n != reinterpret_cast<list_node_t *>(UINTPTR_MAX); n = n->next) {
        out.push_back(container_of(n, thread_t, rq_entry)->pid);
    }
    return out;
}

uint8_t expected_status(const Model &model, const MThread &x)
{
    switch (x.wait) {
    case Wait::none:
        return x.pid == model.front() ? STATUS_RUNNING : STATUS_PENDING;
    case Wait::recv:
        return STATUS_RECEIVE_BLOCKED;
    case Wait::send:
        return STATUS_SEND_BLOCKED;
    case Wait::reply:
        return STATUS_REPLY_BLOCKED;
    case Wait::flags:
        return x.all ? STATUS_FLAG_BLOCKED_ALL : STATUS_FLAG_BLOCKED_ANY;
    default:
        return STATUS_MUTEX_BLOCKED;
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
    auto differs = [](const std::string &what, auto kernel, auto expected) {
        return ::testing::PrintToString(kernel) == ::testing::PrintToString(expected)
                   ? std::string()
                   : what + ": kernel " + ::testing::PrintToString(kernel) + ", model " +
                         ::testing::PrintToString(expected);
    };
    std::vector<std::string> found;
    std::vector<int> kernel_threads, model_threads;
    for (kernel_pid_t pid = KERNEL_PID_FIRST; pid <= KERNEL_PID_LAST; ++pid) {
        if (sched_threads[pid] != nullptr) {
            kernel_threads.push_back(pid);
        }
    }
    for (const auto &entry : model.t) {
        model_threads.push_back(entry.first);
    }
    found.push_back(differs("threads", kernel_threads, model_threads));
    found.push_back(differs("thread count", static_cast<int>(sched_num_threads),
                            static_cast<int>(model.t.size())));
    found.push_back(
        differs("stack timers fired", host.stack_timers_fired, model.stack_timers_fired));
    found.push_back(
        differs("running", static_cast<int>(sched_active_pid), static_cast<int>(model.front())));
    found.push_back(differs("semaphore waiters", kernel_list(sema.waiters), model.sema_w));
    found.push_back(differs("semaphore value", sema.value, model.sema_value));
    found.push_back(differs("mutex waiters", kernel_list(mutex.queue), model.mutex_w));
    found.push_back(differs("mutex locked", mutex.queue.next != nullptr, model.mutex_locked));
    found.push_back(differs("condition waiters", kernel_list(cond.waiters), model.cond_w));
    found.push_back(differs("flag waiters", kernel_list(flags.waiters), model.flags_w));
    found.push_back(differs("flags", flags.flags, model.flag_bits));
    for (int l = 0; l < 2; ++l) {
        found.push_back(differs("lock " + std::to_string(l) + " waiters",
                                kernel_list(pi[l].waiters), model.pi_w[l]));
        found.push_back(differs("lock " + std::to_string(l) + " owner",
                                static_cast<int>(pi[l].owner),
                                static_cast<int>(model.pi_owner[l])));
    }
    for (const auto &[pid, x] : model.t) {
        const thread_t *k = thread_of(pid);
        const std::string who = "thread " + std::to_string(pid);
        found.push_back(differs(who + " status", static_cast<int>(k->status),
                                static_cast<int>(expected_status(model, x))));
        found.push_back(
            differs(who + " priority", static_cast<int>(k->priority), static_cast<int>(x.prio)));
        found.push_back(differs(who + " senders", kernel_list(k->msg_waiters), x.senders));
        std::vector<std::string> queue;
        for (const MMsg &m : x.queue) {
            queue.push_back(msg_text("q", m.from, m.type, m.value));
        }
        found.push_back(differs(who + " queue", kernel_queue(k), queue));
        /* A thread's last result reaches its log once it runs again. */
        const auto &seen = host.log[pid];
        const bool lagging = seen.size() + 1 == x.log.size() && pid != model.front();
        const bool prefix =
            std::equal(seen.begin(), seen.end(), x.log.begin(),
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
 * (by the threads, or handed to a woken thread that has not run yet, or
 * left in the queue of a thread as it ended), then what waits in the
 * queues, is each sender's sends in order with none doubled, and holds
 * every send that returned 0. */
std::string check_deliveries(const Model &model)
{
    std::map<std::tuple<int, int, bool>, std::vector<uint32_t>> got;
    auto discarded = model.discarded;
    for (const auto &d : host.received) {
        if (!d.ended) {
            got[{d.from, d.to, d.reply}].push_back(d.value);
            continue;
        }
        auto &ends = discarded[d.to];
        if (ends.empty()) {
            return "thread " + std::to_string(d.to) + " ended where the model has it go on";
        }
        for (const MMsg &m : ends.front()) {
            got[{m.from, d.to, false}].push_back(m.value);
        }
        ends.pop_front();
    }
    for (const auto &[pid, x] : model.t) {
        Delivery d{};
        if (host.log[pid].size() < x.log.size() && parse_delivery(x.log.back(), pid, &d)) {
            got[{d.from, d.to, d.reply}].push_back(d.value);
        }
        for (const MMsg &m : x.queue) {
            got[{m.from, pid, false}].push_back(m.value);
        }
    }
    for (const auto &[key, values] : got) {
        if (!std::is_sorted(values.begin(), values.end()) ||
            std::adjacent_find(values.begin(), values.end()) != values.end()) {
            return "messages from " + std::to_string(std::get<0>(key)) + " to " +
                   std::to_string(std::get<1>(key)) +
                   " out of order or doubled: " + ::testing::PrintToString(values);
        }
    }
    for (const auto &d : host.sent) {
        const auto &values = got[{d.from, d.to, d.reply}];
        if (std::find(values.begin(), values.end(), d.value) == values.end()) {
            return "message " + std::to_string(d.value) + " from " + std::to_string(d.from) +
                   " to " + std::to_string(d.to) + " was sent but never arrived";
        }
    }
    return {};
}

/* ---------------- the random driver ---------------- */

class Episode {
  public:
    explicit Episode(uint64_t seed) : rng_(seed)
    {
    }

    Op next_op(const Model &model)
    {
        Op op{};
        const bool idle = model.front() == idle_pid;
        const bool in_handler = idle || pick(5) == 0;
        /* Idle never ends, the last worker neither, and threads are created
         * only up to max_workers. */
        const std::size_t workers = model.t.size() - 1;
        do {
            op.kind = in_handler
                          ? static_cast<Op::Kind>(Op::isr_send + pick(Op::kinds - Op::isr_send))
                          : static_cast<Op::Kind>(pick(Op::isr_send));
        } while ((op.kind == Op::create && workers >= max_workers) ||
                 (op.kind == Op::end && workers <= 1));
        op.to = pick_target();
        op.type = static_cast<uint16_t>(pick(4));
        switch (op.kind) {
        case Op::flags_set:
        case Op::isr_set:
        case Op::wait_any:
        case Op::wait_all:
        case Op::try_any:
        case Op::flags_clear:
            op.value = 1 + pick(15);
            break;
        case Op::pi_acquire:
        case Op::pi_release:
        case Op::pi_try:
        case Op::pi_acquire_t:
        case Op::isr_acquire:
            op.value = pick(2);
            break;
        case Op::wait_any_t:
            op.value = 1 + pick(15);
            break;
        case Op::create:
            op.value = created_priorities[pick(sizeof(created_priorities))];
            break;
        default:
            op.value = next_value_++;
            break;
        }
        static constexpr uint64_t timeouts_us[] = {0, 50, 200, 1000};
        static constexpr uint64_t passing_ticks[] = {1, 5, 20, 60};
        op.timeout_us = op.kind == Op::time_passes ? passing_ticks[pick(4)] : timeouts_us[pick(4)];
        return op;
    }

    kernel_pid_t idle_pid = KERNEL_PID_UNDEF;

  private:
    unsigned pick(unsigned n)
    {
        return static_cast<unsigned>(rng_() % n);
    }

    /* Any identifier a worker may have, whether a thread has it now or not. */
    kernel_pid_t pick_target()
    {
        const unsigned r = pick(max_workers + 2);
        if (r == 0) {
            return no_thread;
        }
        if (r == 1) {
            return KERNEL_PID_ISR;
        }
        return static_cast<kernel_pid_t>(first_worker + r - 2);
    }

    std::mt19937_64 rng_;
    uint32_t next_value_ = 1;
};

std::string describe(const Op &op)
{
    return std::string(op_names[op.kind]) + "(to " + std::to_string(op.to) + ", " +
           std::to_string(op.value) + ", timeout " + std::to_string(op.timeout_us) + ")";
}

uint64_t env_number(const char *name, uint64_t fallback)
{
    const char *text = std::getenv(name);
    // An unset or empty variable gives the fallback. Base 0 also accepts hexadecimal with 0x and
    // octal with a leading 0; text that is no number gives 0.
    return text != nullptr && *text != '\0' ? std::strtoull(text, nullptr, 0) : fallback;
}

/* The last episode's threads vanished without ending, and the pool gives
 * its control blocks' addresses to the next episode's threads: the pi_lock
 * service's record of each identifier is cleared as an end clears it (a
 * control block it has never seen holds no lock). */
void forget_lock_holders()
{
    thread_t stranger{};
    for (kernel_pid_t pid = KERNEL_PID_FIRST; pid <= KERNEL_PID_LAST; ++pid) {
        stranger.pid = pid;
        pi_lock_thread_ended(&stranger);
    }
}

class MessagingModelTest : public KernelTest {
  protected:
    /* Areas for created threads, reused across episodes. */
    std::deque<StackArea> pool_;

    /* One episode from `seed`; returns the first difference, or nothing. */
    std::string run_episode(uint64_t seed, int *steps_run)
    {
        reset_kernel();
        arch_stub::reset();
        host = HostSide{};
        sema_init(&sema, 0, sema_max);
        mutex = MUTEX_INIT;
        cond_init(&cond);
        event_flags_init(&flags);
        pi_lock_init(&pi[0]);
        pi_lock_init(&pi[1]);
        forget_lock_holders();
        fake_timer::reset();
        while (pool_.size() < max_workers) {
            pool_.emplace_back(stack_area_size, 0);
        }
        for (StackArea &a : pool_) {
            host.free_areas.push_back(a.start);
        }

        HostThreads threads;
        Model model;
        Episode episode(seed);
        episode.idle_pid = create(THREAD_PRIORITY_IDLE);
        threads.adopt(episode.idle_pid);
        model.add(episode.idle_pid, THREAD_PRIORITY_IDLE, 0);
        for (int i = 0; i < worker_count; ++i) {
            const kernel_pid_t pid =
                create(worker_specs[i].priority, THREAD_CREATE_WOUT_YIELD, worker_name);
            threads.adopt(pid);
            model.add(pid, worker_specs[i].priority, worker_specs[i].queue_size, worker_name);
            /* What msg_init_queue() would do on that thread. */
            if (worker_specs[i].queue_size != 0) {
                thread_of(pid)->msg_array = queue_storage[i];
                cib_init(&thread_of(pid)->msg_queue, worker_specs[i].queue_size);
            }
        }
        threads.start();

        std::deque<std::string> trace;
        for (int step = 0; step < steps_per_episode; ++step) {
            Op op = episode.next_op(model);
            trace.push_back(std::to_string(step) + ": " + std::to_string(model.front()) + " " +
                            describe(op));
            if (trace.size() > 24) {
                trace.pop_front();
            }
            const kernel_pid_t me = model.front();
            char *const area = thread_of(me)->stack_start;
            const int expected_isr = model.apply(op);
            host.isr_result = 0;
            threads.run(&perform, &op);
            if (op.kind == Op::end && !model.is_thread(me)) {
                /* The area is free memory now, and the next thread's. */
                std::memset(area, 0xA5, stack_area_size);
                host.free_areas.push_back(area);
            }
            ++*steps_run;
            std::string diff = compare(model);
            if (diff.empty() && op.kind >= Op::isr_send && host.isr_result != expected_isr) {
                diff = "handler result " + std::to_string(host.isr_result) + ", model " +
                       std::to_string(expected_isr);
            }
            if (!diff.empty()) {
                std::string text = "seed " + std::to_string(seed) + ", step " +
                                   std::to_string(step) + ": " + diff +
                                   "\nlast steps (running thread, operation):\n";
                for (const auto &line : trace) {
                    text += "  " + line + "\n";
                }
                return text;
            }
        }
        const std::string lost = check_deliveries(model);
        /* No timer may outlive the stacks of the threads left waiting. */
        static Op expire_all{};
        expire_all.kind = Op::time_passes;
        expire_all.tick = UINT64_MAX / 2;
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
