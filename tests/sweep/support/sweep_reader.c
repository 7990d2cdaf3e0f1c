/* The scenarios' console reader (sweep_reader.h). */
#include "sweep_reader.h"

#include <stdio.h>

#include "mutex.h"
#include "thread.h"
#include "uart_stdio.h"

static char reader_stack[THREAD_STACKSIZE_DEFAULT];
static char got[2];
/* Locked until the reader has both bytes: main waits on it. */
static mutex_t done = MUTEX_INIT;

static void* reader(void* arg) {
    (void)arg;
    int have = 0;
    while (have < 2) {
        /* A read may bring one byte; the next then asks for one more at got + 1. */
        have += uart_stdio_read(got + have, 2 - have);
    }
    mutex_unlock(&done);
    return NULL;
}

void sweep_reader_start(int priority) {
    /* Taken before the thread exists: a reader that finished first would unlock too early, and the
       report would then wait forever. */
    mutex_lock(&done);
    thread_create(reader_stack, sizeof(reader_stack), (char)priority, THREAD_CREATE_STACKTEST, reader, NULL, "reader");
}

void sweep_reader_report(void) {
    /* Leaves the mutex locked, so one start allows one report. */
    mutex_lock(&done);
    char low = got[0] < got[1] ? got[0] : got[1];
    char high = got[0] < got[1] ? got[1] : got[0];
    printf("reader: %c%c\n", low, high);
}
