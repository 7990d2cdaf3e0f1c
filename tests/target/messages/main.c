/*
 * Messages on the real port: hand-over to a waiting receiver, senders
 * waiting for a busy one (and the order they are taken in), the queue,
 * calls with a reply, sends from the UART0 handler (one byte of the test's
 * input each), and every refused call's result.
 */
#include <errno.h>
#include <stdio.h>

#include "msg.h"
#include "sched.h"
#include "sequence.h"
#include "settle.h"
#include "thread.h"
#include "uart_probe.h"

/* Every check reuses these slots, starting from 0, so a check's threads must have ended before the
   next one passes the same slot to start(). */
static char stacks[3][768];
static kernel_pid_t main_pid;

/* What the UART0 handler does with the next byte. */
static void (*volatile on_byte)(void);

/* The name is also the task's argument, so a thread can put it in the trace itself. Only the
   pointer is passed, which the callers' string literals allow. */
static kernel_pid_t start(int slot, uint8_t priority, thread_task_func_t task, const char *name)
{
    return thread_create(stacks[slot], sizeof(stacks[slot]), (char)priority, 0, task, (void *)name,
                         name);
}

/* The message carries the pointer, not the characters, so the text has to outlive its delivery. */
static msg_t text_msg(uint16_t type, const char *text)
{
    msg_t m = {.sender_pid = 77, .type = type, .content = {.ptr = (void *)text}};
    return m;
}

/* "<who>:<text>" where text is the message's content. */
static void record_msg(const char *who, const msg_t *m)
{
    char token[40];
    snprintf(token, sizeof(token), "%s:%s", who, (const char *)m->content.ptr);
    seq_add(token);
}

static void record_result(const char *what, int result)
{
    char token[40];
    snprintf(token, sizeof(token), "%s=%d", what, result);
    seq_add(token);
}

/* The name goes in before the receive, so the trace shows whether the thread ran before or after
   the sender's own tokens. */
static void *receive_once(void *name)
{
    msg_t m;
    seq_add(name);
    msg_receive(&m);
    record_msg(name, &m);
    /* The kernel's sender identifier, not the 77 the sender wrote. */
    seq_add(m.sender_pid == main_pid         ? "from-main"
            : m.sender_pid == KERNEL_PID_ISR ? "from-isr"
                                             : "from-other");
    return NULL;
}

/* The receiver of 5 outranks main, so it has recorded its name and blocked in msg_receive() before
   start() returns. */
static void check_send_to_waiting_receiver(void)
{
    msg_t m = text_msg(1, "hello");
    kernel_pid_t r = start(0, 5, receive_once, "r5");
    msg_send(&m, r);
    seq_add("main-sent");
    seq_print("send to a waiting receiver of 5");
}

/* The receiver of 9 has not run when main sends and has no queue, so msg_send() blocks main until
   r9 receives. r9 still has tokens to add after that, hence settle() before the print. */
static void check_send_to_busy_receiver(void)
{
    msg_t m = text_msg(1, "later");
    kernel_pid_t r = start(0, 9, receive_once, "r9");
    seq_add("main-sends");
    msg_send(&m, r);
    seq_add("main-sent");
    settle();
    seq_print("send to a busy receiver of 9, no queue");
}

static void *send_to_main(void *name)
{
    msg_t m = text_msg(2, name);
    msg_send(&m, main_pid);
    seq_add(name);
    return NULL;
}

/* Main has no queue yet, so each sender blocks. s4 outranks main and does so inside start(); the
   two of 9 get there only during settle(). */
static void check_sender_order(void)
{
    start(0, 9, send_to_main, "s9a");
    start(1, 4, send_to_main, "s4");
    start(2, 9, send_to_main, "s9b");
    settle();
    for (int i = 0; i < 3; i++) {
        msg_t m;
        msg_receive(&m);
        record_msg("got", &m);
    }
    /* A sender of 9 adds its name only once it runs again, after main has taken its message. */
    settle();
    seq_print("senders of 9, 4, 9 waiting, taken");
}

/* Static because main's queue stays in use after msg_init_queue() returns. */
static msg_t queue[4];

/* Outranking main, this runs through all five tries inside start(): q0 to q3 fill the four places
   and q4 finds none. */
static void *burst_to_main(void *name)
{
    static const char *const texts[] = {"q0", "q1", "q2", "q3", "q4"};
    (void)name;
    for (int i = 0; i < 5; i++) {
        msg_t m = text_msg(3, texts[i]);
        record_result(texts[i], msg_try_send(&m, main_pid));
    }
    /* The queue is full: this one waits and goes in as main takes q0. */
    msg_t m = text_msg(3, "q5");
    record_result("q5", msg_send(&m, main_pid));
    return NULL;
}

static void check_queue(void)
{
    record_result("init", msg_init_queue(queue, 4));
    start(0, 5, burst_to_main, "burst");
    record_result("queued", (int)msg_queued());
    msg_t m;
    /* Five messages come out, q0 to q3 and then q5; q4 was never stored. */
    while (msg_try_receive(&m) == 0) {
        record_msg("got", &m);
    }
    seq_print("queue of 4, five tries and a send from 5");
}

/* Two rounds match the two calls in check_call(); a further call would find no server. */
static void *serve(void *name)
{
    (void)name;
    for (int i = 0; i < 2; i++) {
        msg_t request, reply;
        msg_receive(&request);
        reply.type = request.type;
        reply.content.value = request.content.value * 10;
        seq_add("served");
        /* The request names the caller through its sender_pid, so it must be kept intact until
           here. */
        msg_reply(&request, &reply);
        seq_add("replied");
    }
    return NULL;
}

static void check_call(void)
{
    kernel_pid_t server = start(0, 9, serve, "server");
    msg_t m = {.type = 4, .content = {.value = 4}};
    /* One message serves as request and reply, so the 4 sent is overwritten by 40; the value has
       to be set again before the second call. */
    record_result("call", msg_send_receive(&m, &m, server));
    record_result("answer", (int)m.content.value);
    seq_add(m.sender_pid == server ? "from-server" : "from-other");
    /* The second call finds the server waiting, and the reply is separate. */
    msg_t reply;
    m.content.value = 5;
    record_result("call", msg_send_receive(&m, &reply, server));
    record_result("answer", (int)reply.content.value);
    settle();
    seq_print("calls to a server of 9");
}

static kernel_pid_t irq_target;

/* The first send satisfies r5's receive, but r5 cannot run until the handler returns. The second
   therefore finds nobody receiving, and a handler cannot block to wait. */
static void send_in_handler(void)
{
    static msg_t m;
    m = text_msg(5, "irq");
    seq_add("handler");
    record_result("try", msg_try_send(&m, irq_target));
    record_result("again", msg_send(&m, irq_target));
    record_result("receive", msg_try_receive(&m));
    seq_add(sched_context_switch_request ? "request" : "no-request");
}

static void check_send_from_handler(void)
{
    /* The target is set before on_byte, since a byte may bring in the handler as soon as that is
       switched. */
    irq_target = start(0, 5, receive_once, "r5");
    on_byte = send_in_handler;
    uart_probe_wait();
    seq_add("main");
    seq_print("sends in UART0 handler to a waiting receiver of 5");
}

static void *end_at_once(void *name)
{
    (void)name;
    return NULL;
}

static void check_refusals(void)
{
    msg_t m = text_msg(6, "bad");
    /* This thread outranks main and is over before start() returns, leaving an identifier that no
       longer has a thread. */
    kernel_pid_t ended = start(0, 5, end_at_once, "ended");
    record_result("null", msg_send(NULL, main_pid));
    record_result("pid0", msg_send(&m, KERNEL_PID_UNDEF));
    record_result("isr", msg_try_send(&m, KERNEL_PID_ISR));
    record_result("neg", msg_send(&m, -1));
    record_result("ended", msg_send(&m, ended));
    /* With no queue, main's message to itself has nowhere to go, so this check belongs before
       check_queue(). */
    record_result("self", msg_send(&m, main_pid));
    record_result("self-call", msg_send_receive(&m, &m, main_pid));
    record_result("reply-ended", msg_reply(&(msg_t){.sender_pid = ended}, &m));
    record_result("reply-idle", msg_reply(&(msg_t){.sender_pid = KERNEL_PID_FIRST}, &m));
    record_result("queue3", msg_init_queue(queue, 3));
    seq_print("refused");
    printf("codes: EINVAL=%d ESRCH=%d EAGAIN=%d EDEADLK=%d EPERM=%d EBUSY=%d\n", -EINVAL, -ESRCH,
           -EAGAIN, -EDEADLK, -EPERM, -EBUSY);
}

static void on_byte_handler(void)
{
    on_byte();
}

static void unexpected_byte(void)
{
    seq_add("unexpected-byte");
}

int main(void)
{
    main_pid = sched_active_pid;
    /* Set before the handler is installed, because on_byte_handler() calls through the pointer
       without testing it for null. */
    on_byte = unexpected_byte;
    uart_probe_install(on_byte_handler);
    record_result("try-no-queue", msg_try_receive(&(msg_t){0}));
    seq_print("before any queue");
    check_send_to_waiting_receiver();
    check_send_to_busy_receiver();
    check_sender_order();
    check_call();
    check_send_from_handler();
    check_refusals();
    /* Last, because main keeps its queue from here on, and the earlier checks rely on sends to
       main finding none. */
    check_queue();
    return 0;
}
