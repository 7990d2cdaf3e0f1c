/*
 * Yielding between two threads of main's priority, and one of them ending,
 * while the reader wakes on a byte raised anywhere. Every turn must be
 * taken exactly once. Their order may change: a handler that wakes the
 * reader ends in thread_yield, which puts the interrupted thread behind
 * its peer.
 */
#include <stdio.h>

#include "sweep_reader.h"
#include "thread.h"

static volatile unsigned main_turns, peer_turns;
static char peer_stack[THREAD_STACKSIZE_DEFAULT];

static void* peer(void* arg) {
    (void)arg;
    for (int i = 0; i < 3; i++) {
        peer_turns = peer_turns + 1;
        thread_yield();
    }
    return NULL;
}

int main(void) {
    sweep_reader_start(THREAD_PRIORITY_MAIN - 2);
    thread_create(peer_stack, sizeof(peer_stack), THREAD_PRIORITY_MAIN, THREAD_CREATE_STACKTEST, peer, NULL, "peer");
    for (int i = 0; i < 4; i++) {
        main_turns = main_turns + 1;
        thread_yield();
    }
    sweep_reader_report();
    printf("turns: main %u, peer %u\n", main_turns, peer_turns);
    return 0;
}
