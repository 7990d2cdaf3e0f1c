/*
 * A pipeline of messages: the UART receive interrupt hands every byte to a
 * worker thread as a message; the worker gathers lines and answers the
 * client (the main thread), which asks for one line after the other and
 * shows each exchange on the console.
 *
 * The worker has a queue, so bytes that arrive while it is busy wait there
 * instead of being refused; the interrupt never blocks. It trusts a byte
 * only when the kernel names the interrupt as its sender.
 */
#include <stdio.h>
#include <string.h>

#include "msg.h"
#include "periph/uart.h"
#include "sched.h"
#include "thread.h"

enum {
    PIPELINE_BYTE = 1,  /* from the interrupt: content.value is the byte */
    PIPELINE_NEXT_LINE, /* from the client: a call, answered with a line */
};

#define LINE_BYTES (64)
#define LINES_KEPT (4) /* finished lines the client has not asked for yet */

typedef struct {
    char text[LINE_BYTES];
    unsigned int bytes; /* messages the interrupt sent for this line */
    unsigned int number;
} line_t;

static char worker_stack[THREAD_STACKSIZE_DEFAULT];
static msg_t worker_queue[16];
static kernel_pid_t worker_pid;
static volatile unsigned int bytes_refused;

/* Runs in isr_uart0 for every received byte. */
static void on_byte(void *arg, uint8_t byte)
{
    (void)arg;
    msg_t m = {.type = PIPELINE_BYTE, .content = {.value = byte}};
    if (msg_try_send(&m, worker_pid) != 0) {
        bytes_refused = bytes_refused + 1;
    }
}

/* The lines the worker has finished, oldest first. */
static line_t lines[LINES_KEPT];
static unsigned int lines_done, lines_given, lines_dropped;

static void finish_line(line_t *line)
{
    if (lines_done - lines_given == LINES_KEPT) {
        lines_dropped++;
        return;
    }
    line->number = lines_done + 1;
    lines[lines_done % LINES_KEPT] = *line;
    lines_done++;
}

static void *worker(void *arg)
{
    (void)arg;
    msg_init_queue(worker_queue, sizeof(worker_queue) / sizeof(worker_queue[0]));
    line_t line = {.bytes = 0};
    size_t len = 0;
    msg_t request;
    int client_waits = 0;

    for (;;) {
        msg_t m;
        msg_receive(&m);
        if (m.type == PIPELINE_BYTE && m.sender_pid == KERNEL_PID_ISR) {
            char c = (char)m.content.value;
            line.bytes++;
            if (c != '\n' && c != '\r' && len < LINE_BYTES - 1) {
                line.text[len++] = c;
            }
            /* Enter sends either, or both: empty lines are no lines. */
            if ((c == '\n' || c == '\r') && len > 0) {
                line.text[len] = '\0';
                finish_line(&line);
                line.bytes = 0;
                len = 0;
            }
        }
        else if (m.type == PIPELINE_NEXT_LINE) {
            request = m;
            client_waits = 1;
        }
        if (client_waits && lines_given != lines_done) {
            msg_t reply = {.type = PIPELINE_NEXT_LINE,
                           .content = {.ptr = &lines[lines_given % LINES_KEPT]}};
            lines_given++;
            client_waits = 0;
            msg_reply(&request, &reply);
        }
    }
    return NULL;
}

int main(void)
{
    puts("pipeline: type lines; the UART interrupt hands each byte to the worker");
    worker_pid = thread_create(worker_stack, sizeof(worker_stack), THREAD_PRIORITY_MAIN - 1, 0,
                               worker, NULL, "worker");
    /* From here on received bytes go to the worker, not to standard input. */
    uart_init(UART_DEV(0), 115200, on_byte, NULL);

    for (;;) {
        msg_t ask = {.type = PIPELINE_NEXT_LINE};
        msg_t answer;
        if (msg_send_receive(&ask, &answer, worker_pid) != 0) {
            puts("client: the worker is gone");
            return 1;
        }
        const line_t *line = answer.content.ptr;
        char shout[LINE_BYTES];
        size_t n = strlen(line->text);
        for (size_t i = 0; i <= n; i++) {
            char c = line->text[i];
            shout[i] = (c >= 'a' && c <= 'z') ? (char)(c - 'a' + 'A') : c;
        }
        printf("uart isr -> worker: %u bytes of line %u\n", line->bytes, line->number);
        printf("worker -> client %d: \"%s\" (reply from thread %d)\n", (int)sched_active_pid,
               line->text, (int)answer.sender_pid);
        printf("client: %s\n", shout);
    }
}
