/*
 * Messages from a more urgent sender to main, blocking on both sides, while
 * the reader wakes on a byte raised anywhere: main receives three messages
 * and sums their values; none may be lost or arrive twice.
 */
#include <stdio.h>

#include "msg.h"
#include "sched.h"
#include "sweep_reader.h"
#include "thread.h"

static char sender_stack[THREAD_STACKSIZE_DEFAULT];
static kernel_pid_t main_pid;

static void* sender(void* arg) {
    (void)arg;
    for (uint32_t i = 1; i <= 3; i++) {
        msg_t m = {.type = 1, .content = {.value = i * 10}};
        msg_send(&m, main_pid);
    }
    return NULL;
}

int main(void) {
    main_pid = sched_active_pid;
    sweep_reader_start(THREAD_PRIORITY_MAIN - 2);
    thread_create(sender_stack, sizeof(sender_stack), THREAD_PRIORITY_MAIN - 1, THREAD_CREATE_STACKTEST, sender, NULL,
                  "sender");
    uint32_t sum = 0;
    for (int i = 0; i < 3; i++) {
        msg_t m;
        msg_receive(&m);
        sum += m.content.value;
    }
    sweep_reader_report();
    printf("sum: %lu\n", (unsigned long)sum);
    return 0;
}
