/*
 * The kernel's services in turn, each with a partner thread, while the
 * reader wakes on a byte raised anywhere (or the button handler sends a
 * message): thread creation, calls and replies, a queue filled by tries and
 * a blocked send, a pi_lock handed over with its owner's priority lent and
 * given back, a semaphore, a condition variable and event flags. Every
 * count must come out exact and every priority back where it was.
 */
#include <stdio.h>

#include "board.h"
#include "cond.h"
#include "event_flags.h"
#include "msg.h"
#include "mutex.h"
#include "periph/gpio.h"
#include "pi_lock.h"
#include "sched.h"
#include "sema.h"
#include "sweep_reader.h"
#include "thread.h"

static char partner_stacks[6][THREAD_STACKSIZE_DEFAULT];
static unsigned partners;
static char collector_stack[THREAD_STACKSIZE_DEFAULT];
static kernel_pid_t main_pid;
static kernel_pid_t collector_pid;

/* Each partner has a stack of its own: one may still be ending when main
 * goes on to the next. */
static kernel_pid_t partner(int priority, thread_task_func_t task, const char* name) {
    char* stack = partner_stacks[partners++];
    return thread_create(stack, sizeof(partner_stacks[0]), (char)priority, 0, task, NULL, name);
}

static void* server(void* arg) {
    (void)arg;
    for (int i = 0; i < 3; i++) {
        msg_t request;
        msg_receive(&request);
        msg_t reply = {.content = {.value = request.content.value * 2}};
        msg_reply(&request, &reply);
    }
    return NULL;
}

static unsigned calls(void) {
    kernel_pid_t pid = partner(THREAD_PRIORITY_MAIN + 1, server, "server");
    unsigned sum = 0;
    for (unsigned i = 1; i <= 3; i++) {
        msg_t m = {.content = {.value = i}};
        if (msg_send_receive(&m, &m, pid) == 0) {
            sum += m.content.value;
        }
    }
    return sum;
}

static msg_t queue[4];

static void* queue_filler(void* arg) {
    (void)arg;
    for (uint32_t i = 1; i <= 4; i++) {
        msg_t m = {.content = {.value = i}};
        msg_try_send(&m, main_pid);
    }
    msg_t last = {.content = {.value = 5}};
    msg_send(&last, main_pid); /* the queue is full: waits for main */
    return NULL;
}

static unsigned queued(void) {
    msg_init_queue(queue, 4);
    partner(THREAD_PRIORITY_MAIN - 1, queue_filler, "filler");
    unsigned sum = 0;
    for (int i = 0; i < 5; i++) {
        msg_t m;
        msg_receive(&m);
        sum += m.content.value;
    }
    return sum;
}

static pi_lock_t lock = PI_LOCK_INIT;
static sema_t holder_has_it = SEMA_INIT(0, 1);
static volatile unsigned lent;

static void* holder(void* arg) {
    (void)arg;
    pi_lock_acquire(&lock);
    sema_post(&holder_has_it);
    /* main now waits for the lock: this runs at main's priority. */
    lent = ((thread_t*)sched_active_thread)->priority;
    pi_lock_release(&lock);
    return NULL;
}

static unsigned pi_handover(void) {
    kernel_pid_t pid = partner(THREAD_PRIORITY_MAIN + 2, holder, "holder");
    sema_wait(&holder_has_it);
    pi_lock_acquire(&lock);
    pi_lock_release(&lock);
    (void)pid;
    return lent;
}

static sema_t units = SEMA_INIT(0, 3);

static void* poster(void* arg) {
    (void)arg;
    for (int i = 0; i < 3; i++) {
        sema_post(&units);
    }
    return NULL;
}

static unsigned semaphore(void) {
    partner(THREAD_PRIORITY_MAIN + 1, poster, "poster");
    unsigned got = 0;
    for (int i = 0; i < 3; i++) {
        got += sema_wait(&units) == 0;
    }
    return got;
}

static mutex_t guard = MUTEX_INIT;
static cond_t changed = COND_INIT;
static unsigned value;

static void* signaller(void* arg) {
    (void)arg;
    for (int i = 0; i < 2; i++) {
        mutex_lock(&guard);
        value = value + 1;
        cond_signal(&changed);
        mutex_unlock(&guard);
    }
    return NULL;
}

static unsigned condition(void) {
    partner(THREAD_PRIORITY_MAIN + 1, signaller, "signaller");
    mutex_lock(&guard);
    while (value < 2) {
        cond_wait(&changed, &guard);
    }
    mutex_unlock(&guard);
    return value;
}

static event_flags_t events = EVENT_FLAGS_INIT;

static void* setter(void* arg) {
    (void)arg;
    event_flags_set(&events, 0x1);
    event_flags_set(&events, 0x4);
    return NULL;
}

static unsigned flags(void) {
    partner(THREAD_PRIORITY_MAIN + 1, setter, "setter");
    uint32_t got = 0;
    event_flags_wait_all(&events, 0x5, &got);
    return got;
}

/* Sends from the button handler; the collector takes them. */
static volatile unsigned isr_sent, isr_refused, collected;
static msg_t collector_queue[4];
static msg_t collector_msg;

static void button_pressed(void* arg) {
    (void)arg;
    msg_t m = {.content = {.value = 1}};
    if (msg_send(&m, collector_pid) == 0) {
        isr_sent = isr_sent + 1;
    } else {
        isr_refused = isr_refused + 1;
    }
}

static void* collector(void* arg) {
    (void)arg;
    msg_init_queue(collector_queue, 4);
    for (;;) {
        msg_receive(&collector_msg);
        collected = collected + 1;
    }
    return NULL;
}

int main(void) {
    main_pid = sched_active_pid;
    sweep_reader_start(THREAD_PRIORITY_MAIN - 2);
    collector_pid = thread_create(collector_stack, sizeof(collector_stack), THREAD_PRIORITY_MAIN - 3, 0, collector,
                                  NULL, "collector");
    gpio_init_int(BUTTON1_PIN, BUTTON_MODE, GPIO_BOTH, button_pressed, NULL);
    const unsigned call_sum = calls();
    const unsigned queue_sum = queued();
    const unsigned lent_priority = pi_handover();
    const unsigned units_got = semaphore();
    const unsigned cond_value = condition();
    const unsigned flags_got = flags();
    sweep_reader_report();
    printf("calls: %u, queue: %u, lent: %u, main at %u, units: %u, cond: %u, flags: %x\n", call_sum, queue_sum,
           lent_priority, ((thread_t*)sched_active_thread)->priority, units_got, cond_value, (unsigned)flags_got);
    printf("isr: sent %u, collected %u, refused %u\n", isr_sent, collected, isr_refused);
    return 0;
}
