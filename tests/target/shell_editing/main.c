/*
 * The shell driven by scripted keys: line editing, history, the line ends a
 * terminal may send, bad input (long lines, NUL, unknown escape sequences,
 * unknown commands, a table entry without a function), Tab completion,
 * Ctrl-D, reboot, after which the image starts again, and ps naming what
 * each blocked thread waits for.
 */
#include <stdio.h>

#include "cond.h"
#include "event_flags.h"
#include "msg.h"
#include "mutex.h"
#include "sema.h"
#include "shell.h"
#include "thread.h"

static int args(int argc, char **argv)
{
    printf("argc=%d", argc);
    for (int i = 0; i < argc; i++) {
        printf(" [%s]", argv[i]);
    }
    printf(" end=%s\n", argv[argc] == NULL ? "NULL" : "?");
    return 0;
}

static int status(int argc, char **argv)
{
    (void)argv;
    return argc;
}

/* Threads blocked in every way ps names, for `waiters`; they run, and
 * block, once main waits for the next key. */
static mutex_t held = MUTEX_INIT;
static sema_t empty = SEMA_INIT(0, 1);
static mutex_t cond_lock = MUTEX_INIT;
static cond_t never = COND_INIT;
static event_flags_t flags = EVENT_FLAGS_INIT;
static kernel_pid_t receiver_pid, main_pid;
static char waiter_stacks[7][512];

static void *wait_mutex(void *arg)
{
    (void)arg;
    mutex_lock(&held);
    return NULL;
}

static void *wait_sema(void *arg)
{
    (void)arg;
    sema_wait(&empty);
    return NULL;
}

static void *wait_cond(void *arg)
{
    (void)arg;
    mutex_lock(&cond_lock);
    cond_wait(&never, &cond_lock);
    return NULL;
}

static void *wait_flags(void *arg)
{
    (void)arg;
    event_flags_wait_any(&flags, 1, NULL);
    return NULL;
}

/* Takes the client's call, never answers it, and waits for the next. */
static void *wait_message(void *arg)
{
    (void)arg;
    for (;;) {
        msg_t m;
        msg_receive(&m);
    }
    return NULL;
}

static void *wait_reply(void *arg)
{
    (void)arg;
    msg_t m = {.type = 1}, reply;
    msg_send_receive(&m, &reply, receiver_pid);
    return NULL;
}

/* main never receives: the message waits to be taken. */
static void *wait_send(void *arg)
{
    (void)arg;
    msg_t m = {.type = 2};
    msg_send(&m, main_pid);
    return NULL;
}

static int stalls(int argc, char **argv)
{
    (void)argc;
    (void)argv;
    static const struct {
        thread_task_func_t task;
        const char *name;
    } kinds[] = {
        {wait_mutex, "on-mutex"}, {wait_sema, "on-sema"},       {wait_cond, "on-cond"},
        {wait_flags, "on-flags"}, {wait_message, "on-message"}, {wait_reply, "on-reply"},
        {wait_send, "on-send"},
    };
    main_pid = thread_running_pid();
    mutex_lock(&held);
    for (unsigned i = 0; i < sizeof(kinds) / sizeof(kinds[0]); i++) {
        kernel_pid_t pid =
            thread_create(waiter_stacks[i], sizeof(waiter_stacks[i]), THREAD_PRIORITY_MAIN + 1,
                          THREAD_CREATE_WOUT_YIELD, kinds[i].task, NULL, kinds[i].name);
        if (kinds[i].task == wait_message) {
            receiver_pid = pid;
        }
    }
    return 0;
}

static const shell_command_t commands[] = {
    {"args", "print the words", args},
    {"nofunc", "an entry without a function", NULL},
    {"status", NULL, status},
    {"stalls", "threads blocked in every way ps names", stalls},
    SHELL_COMMANDS_END,
};

int main(void)
{
    char line[] = "status a b";
    printf("shell_run_line: %d\n", shell_run_line(commands, line));
    char unknown[] = "  what  ";
    printf("shell_run_line: %d\n", shell_run_line(commands, unknown));
    char empty[] = " \t ";
    printf("shell_run_line: %d\n", shell_run_line(commands, empty));

    printf("shell_run: %d\n", shell_run(commands));
    puts("after Ctrl-D");
    shell_run(NULL);
    return 0;
}
