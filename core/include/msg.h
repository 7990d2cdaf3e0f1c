/*
 * Messages between threads: a small record copied from sender to receiver,
 * either straight into a waiting receiver or into the receiver's own queue.
 * The kernel fills in sender_pid; a sender's own value is never used.
 *
 * Results are 0 or a negated errno number:
 *   -EINVAL   a null message, or a queue size that is not a power of two
 *   -ESRCH    the identifier names no thread (none ever, or one that ended);
 *             also the result of a sender still waiting, and of a caller
 *             still awaiting its reply, when the receiver ends
 *   -EAGAIN   non-blocking: the receiver neither waits nor has queue room
 *             (send), or nothing is there to take (receive)
 *   -EDEADLK  the call could only ever wait for the caller itself
 *   -EPERM    a call that may block, made from an interrupt handler
 *             (msg_send excepted: it then acts as msg_try_send)
 *   -EBUSY    replacing a queue that still holds messages
 *   -ETIMEDOUT a timed call's time ran out (the message was not sent)
 *   -ERANGE   a timeout the timer service refuses
 */
#ifndef MSG_H
#define MSG_H

#include <stdint.h>

#include "kernel_types.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct {
    kernel_pid_t sender_pid; /* filled in by the kernel; KERNEL_PID_ISR from a handler */
    uint16_t type;
    union {
        void *ptr;
        uint32_t value;
    } content;
} msg_t;

/*
 * Sends a copy of `m` to thread `target` and returns once it has it: taken
 * by the receiver waiting in a receive, put into the receiver's queue, or,
 * when neither can be, after waiting (in priority order with other senders)
 * until the receiver takes it. From an interrupt handler it never waits: it
 * behaves as msg_try_send().
 */
int msg_send(const msg_t *m, kernel_pid_t target);

/*
 * Sends without ever waiting: delivered when the receiver waits in a receive
 * or has room in its queue, otherwise -EAGAIN and nothing is kept. Callable
 * from threads and handlers (the receiver then sees KERNEL_PID_ISR).
 */
int msg_try_send(const msg_t *m, kernel_pid_t target);

/*
 * Takes the next message into `m`, waiting if there is none: first the
 * oldest of the queue, then the most urgent waiting sender. Thread code only.
 */
int msg_receive(msg_t *m);

/* As msg_receive(), but -EAGAIN instead of waiting. Thread code only. */
int msg_try_receive(msg_t *m);

/*
 * msg_send() and msg_receive() that wait at most `timeout_us` microseconds
 * (0: not at all, -EAGAIN then). Need `USEMODULE += timer`.
 */
int msg_send_timeout(const msg_t *m, kernel_pid_t target, uint64_t timeout_us);
int msg_receive_timeout(msg_t *m, uint64_t timeout_us);

/*
 * Sends `m` to `target` and waits for its reply, which is stored in `reply`
 * (which may be `m` itself). The caller stays blocked until the receiver
 * calls msg_reply() on the message. Thread code only.
 */
int msg_send_receive(const msg_t *m, msg_t *reply, kernel_pid_t target);

/*
 * Answers the message `m` that the caller received through msg_send_receive:
 * `reply` is copied to its sender, which then runs again. -ESRCH when that
 * sender is gone, -EINVAL when it is not waiting for a reply from the
 * caller. Thread code only.
 */
int msg_reply(const msg_t *m, const msg_t *reply);

/*
 * Gives the calling thread a queue in `array` of `num` entries, a power of
 * two: messages sent while it is busy wait there, oldest first. The array
 * must outlive the queue.
 */
int msg_init_queue(msg_t *array, unsigned int num);

/* Number of messages waiting in the calling thread's queue. */
unsigned int msg_queued(void);

#ifdef __cplusplus
}
#endif

#endif /* MSG_H */
