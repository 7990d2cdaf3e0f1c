/*
 * Messages over the message fields of thread_t. A receiver blocked in a
 * receive has wait_data naming its record; a sender that can neither hand
 * over nor queue waits in the receiver's msg_waiters list by priority, and
 * the receiver takes its message from there. The queue is an array of a
 * power-of-two size indexed by the free-running counts of msg_queue.
 */
#include "msg.h"

#include <errno.h>

#include "irq.h"
#include "sched.h"
#include "thread.h"
#include "thread_end.h"
#include "thread_wait.h"

#ifdef MODULE_TIMER
#include "timer.h"
#endif

namespace {

/* The record of a thread blocked in a message call, on its stack. */
struct MsgWait {
    thread_wait_t wait;   /* first: thread_wait_of() leads here */
    const msg_t *out;     /* SEND_BLOCKED: the message to hand over */
    msg_t *in;            /* RECEIVE_BLOCKED: where the message goes;
                             * otherwise where the reply goes, null for none */
    kernel_pid_t partner; /* who must reply */

    MsgWait(const msg_t *out_msg, msg_t *in_msg, kernel_pid_t reply_from)
        : wait{nullptr, 0, nullptr}, out(out_msg), in(in_msg), partner(reply_from)
    {
    }
};

enum class Delivery { woke_receiver, queued, refused };

MsgWait *msg_wait_of(thread_t *thread)
{
    return reinterpret_cast<MsgWait *>(thread_wait_of(thread));
}

thread_t *running()
{
    return const_cast<thread_t *>(sched_active_thread);
}

/* Identifiers outside the table, free entries and ended threads alike. */
thread_t *thread_by_pid(kernel_pid_t pid)
{
    if (pid < KERNEL_PID_FIRST || pid > KERNEL_PID_LAST) {
        return nullptr;
    }
    return const_cast<thread_t *>(sched_threads[pid]);
}

unsigned int queued(const thread_t *thread)
{
    return thread->msg_array == nullptr
               ? 0
               : thread->msg_queue.write_count - thread->msg_queue.read_count;
}

bool queue_has_room(const thread_t *thread)
{
    return thread->msg_array != nullptr && queued(thread) <= thread->msg_queue.mask;
}

void queue_put(thread_t *thread, const msg_t *m, kernel_pid_t from)
{
    msg_t &slot = thread->msg_array[thread->msg_queue.write_count & thread->msg_queue.mask];
    slot = *m;
    slot.sender_pid = from;
    thread->msg_queue.write_count = thread->msg_queue.write_count + 1;
}

void copy_in(msg_t *to, const msg_t *m, kernel_pid_t from)
{
    *to = *m;
    to->sender_pid = from;
}

/* Interrupts disabled. `woken` gets the receiver's priority when it woke. */
[[gnu::hot]] Delivery deliver(thread_t *target, const msg_t *m, kernel_pid_t from, uint8_t *woken)
{
    if (target->status == STATUS_RECEIVE_BLOCKED) {
        copy_in(msg_wait_of(target)->in, m, from);
        *woken = thread_wait_end(target, 0);
        return Delivery::woke_receiver;
    }
    if (queue_has_room(target)) {
        queue_put(target, m, from);
        return Delivery::queued;
    }
    return Delivery::refused;
}

/*
 * Interrupts disabled. The message of `sender`, the first of the receiver's
 * waiters, has been taken: a plain sender runs again, a caller of
 * msg_send_receive() now waits for the reply. Returns the priority of a
 * thread made runnable, or -1.
 */
int release_sender(thread_t *sender)
{
    MsgWait *w = msg_wait_of(sender);
    if (w->in == nullptr) {
        return thread_wait_end(sender, 0);
    }
    list_remove(w->wait.list, &sender->rq_entry);
    w->wait.list = nullptr;
    sched_set_status(sender, STATUS_REPLY_BLOCKED);
    return -1;
}

/*
 * Interrupts disabled. Takes the next message of `me` into `m`: the oldest
 * queued one (the queue then takes the first waiting sender's, so that
 * waiting senders keep their turn), else the first waiting sender's.
 */
bool take(thread_t *me, msg_t *m, int *woken)
{
    thread_t *sender = thread_wait_first(&me->msg_waiters);
    *woken = -1;
    if (queued(me) > 0) {
        *m = me->msg_array[me->msg_queue.read_count & me->msg_queue.mask];
        me->msg_queue.read_count = me->msg_queue.read_count + 1;
        if (sender != nullptr) {
            queue_put(me, msg_wait_of(sender)->out, sender->pid);
        }
    }
    else if (sender != nullptr) {
        copy_in(m, msg_wait_of(sender)->out, sender->pid);
    }
    else {
        return false;
    }
    if (sender != nullptr) {
        *woken = release_sender(sender);
    }
    return true;
}

void switch_if_woken(int woken)
{
    if (woken >= 0) {
        sched_switch(static_cast<uint16_t>(woken));
    }
}

/* Waits up to `timeout_us` (0: not at all). A handler never waits: it sends
 * as KERNEL_PID_ISR. */
[[gnu::hot]] int send(const msg_t *m, kernel_pid_t target_pid, uint64_t timeout_us)
{
    if (m == nullptr) {
        return -EINVAL;
    }
    const bool in_handler = irq_is_in();
    const kernel_pid_t from = in_handler ? KERNEL_PID_ISR : sched_active_pid;
    const unsigned int state = irq_disable();
    thread_t *target = thread_by_pid(target_pid);
    if (target == nullptr) {
        irq_restore(state);
        return -ESRCH;
    }
    uint8_t woken = 0;
    const Delivery d = deliver(target, m, from, &woken);
    if (d != Delivery::refused || timeout_us == 0 || in_handler) {
        irq_restore(state);
        if (d == Delivery::woke_receiver) {
            sched_switch(woken);
        }
        return d == Delivery::refused ? -EAGAIN : 0;
    }
    if (target == running()) {
        irq_restore(state);
        return -EDEADLK;
    }
    MsgWait w(m, nullptr, KERNEL_PID_UNDEF);
    (void)thread_wait_enqueue(&target->msg_waiters, &w.wait, STATUS_SEND_BLOCKED);
    return thread_wait_sleep_for(&w.wait, state, timeout_us, nullptr);
}

[[gnu::hot]] int receive(msg_t *m, uint64_t timeout_us)
{
    if (irq_is_in()) {
        return -EPERM;
    }
    if (m == nullptr) {
        return -EINVAL;
    }
    const unsigned int state = irq_disable();
    thread_t *me = running();
    int woken;
    if (take(me, m, &woken)) {
        irq_restore(state);
        switch_if_woken(woken);
        return 0;
    }
    if (timeout_us == 0) {
        irq_restore(state);
        return -EAGAIN;
    }
    MsgWait w(nullptr, m, KERNEL_PID_UNDEF);
    (void)thread_wait_enqueue(nullptr, &w.wait, STATUS_RECEIVE_BLOCKED);
    return thread_wait_sleep_for(&w.wait, state, timeout_us, nullptr);
}

}

extern "C" [[gnu::hot]] int msg_try_send(const msg_t *m, kernel_pid_t target_pid)
{
    return send(m, target_pid, 0);
}

extern "C" [[gnu::hot]] int msg_send(const msg_t *m, kernel_pid_t target_pid)
{
    return send(m, target_pid, THREAD_WAIT_FOREVER);
}

extern "C" int msg_send_receive(const msg_t *m, msg_t *reply, kernel_pid_t target_pid)
{
    if (irq_is_in()) {
        return -EPERM;
    }
    if (m == nullptr || reply == nullptr) {
        return -EINVAL;
    }
    const unsigned int state = irq_disable();
    thread_t *target = thread_by_pid(target_pid);
    if (target == nullptr || target == running()) {
        irq_restore(state);
        return target == nullptr ? -ESRCH : -EDEADLK;
    }
    MsgWait w(m, reply, target_pid);
    uint8_t woken = 0;
    if (deliver(target, m, sched_active_pid, &woken) == Delivery::refused) {
        return thread_wait_block(&target->msg_waiters, &w.wait, STATUS_SEND_BLOCKED, state);
    }
    /* Delivered: wait for the answer; the switch picks the receiver if it
     * is the most urgent now. */
    return thread_wait_block(nullptr, &w.wait, STATUS_REPLY_BLOCKED, state);
}

extern "C" [[gnu::hot]] int msg_receive(msg_t *m)
{
    return receive(m, THREAD_WAIT_FOREVER);
}

extern "C" int msg_try_receive(msg_t *m)
{
    return receive(m, 0);
}

#ifdef MODULE_TIMER
extern "C" int msg_send_timeout(const msg_t *m, kernel_pid_t target_pid, uint64_t timeout_us)
{
    return timeout_us >= TIMER_DURATION_LIMIT_US ? -ERANGE : send(m, target_pid, timeout_us);
}

extern "C" int msg_receive_timeout(msg_t *m, uint64_t timeout_us)
{
    return timeout_us >= TIMER_DURATION_LIMIT_US ? -ERANGE : receive(m, timeout_us);
}
#endif

extern "C" int msg_reply(const msg_t *m, const msg_t *reply)
{
    if (irq_is_in()) {
        return -EPERM;
    }
    if (m == nullptr || reply == nullptr) {
        return -EINVAL;
    }
    const unsigned int state = irq_disable();
    thread_t *client = thread_by_pid(m->sender_pid);
    if (client == nullptr) {
        irq_restore(state);
        return -ESRCH;
    }
    if (client->status != STATUS_REPLY_BLOCKED ||
        msg_wait_of(client)->partner != sched_active_pid) {
        irq_restore(state);
        return -EINVAL;
    }
    copy_in(msg_wait_of(client)->in, reply, sched_active_pid);
    const uint8_t woken = thread_wait_end(client, 0);
    irq_restore(state);
    sched_switch(woken);
    return 0;
}

extern "C" int msg_init_queue(msg_t *array, unsigned int num)
{
    if (irq_is_in()) {
        return -EPERM;
    }
    if (array == nullptr || num == 0 || (num & (num - 1)) != 0) {
        return -EINVAL;
    }
    const unsigned int state = irq_disable();
    thread_t *me = running();
    if (queued(me) > 0) {
        irq_restore(state);
        return -EBUSY;
    }
    me->msg_array = array;
    cib_init(&me->msg_queue, num);
    irq_restore(state);
    return 0;
}

extern "C" unsigned int msg_queued(void)
{
    const unsigned int state = irq_disable();
    const unsigned int n = queued(running());
    irq_restore(state);
    return n;
}

extern "C" void msg_thread_ended(thread_t *thread)
{
    /* Plain and timed senders, and callers whose message was not taken. */
    while (thread_t *sender = thread_wait_first(&thread->msg_waiters)) {
        (void)thread_wait_end(sender, -ESRCH);
    }
    /* Callers whose message it took, or holds in its queue. */
    for (kernel_pid_t pid = KERNEL_PID_FIRST; pid <= KERNEL_PID_LAST; ++pid) {
        thread_t *client = thread_by_pid(pid);
        if (client != nullptr && client->status == STATUS_REPLY_BLOCKED &&
            msg_wait_of(client)->partner == thread->pid) {
            (void)thread_wait_end(client, -ESRCH);
        }
    }
}
