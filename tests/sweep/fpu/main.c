/*
 * FP state across an interrupt at any instruction of a float loop: main
 * runs fp_churn with values of its own while the sweep raises a console
 * byte (the reader, a more urgent thread with FP state of its own, wakes
 * and preempts main) or a button edge (the GPIO handler runs fp_churn
 * itself in the middle of main's). Each checks its own results, and main's
 * must come out as if nothing else had run.
 */
#include <stdio.h>

#include "board.h"
#include "fp_churn.h"
#include "periph/gpio.h"
#include "thread.h"
#include "uart_stdio.h"

#define ROUNDS 2

/* FPSCR: flush-to-zero and default NaN with rounding towards zero; towards
 * plus infinity; towards minus infinity with the inexact flag set. */
#define MAIN_FPSCR 0x03C00000u
#define READER_FPSCR 0x00400000u
#define HANDLER_FPSCR 0x00800010u

/* The sweep's window is main's call: fp_churn with r0 = &main_start. */
fp_state_t main_start;
static fp_state_t reader_start, handler_start;
static char reader_stack[THREAD_STACKSIZE_DEFAULT];
static volatile unsigned handler_runs, handler_wrong;

static const char* verdict(unsigned wrong) { return wrong == 0 ? "intact" : "disturbed"; }

static void* reader(void* arg) {
    (void)arg;
    for (;;) {
        char c;
        if (uart_stdio_read(&c, 1) == 1) {
            fp_state_t end;
            fp_churn(&reader_start, &end, ROUNDS);
            printf("reader %c: FP state %s\n", c, verdict(fp_state_wrong(&reader_start, &end, ROUNDS, 0)));
        }
    }
    return NULL;
}

static void button_pressed(void* arg) {
    (void)arg;
    fp_state_t end;
    fp_churn(&handler_start, &end, ROUNDS);
    handler_wrong = handler_wrong + fp_state_wrong(&handler_start, &end, ROUNDS, 0);
    handler_runs = handler_runs + 1;
}

int main(void) {
    fp_state_init(&main_start, 1000, 1, MAIN_FPSCR);
    fp_state_init(&reader_start, 2000, 2, READER_FPSCR);
    fp_state_init(&handler_start, 3000, 3, HANDLER_FPSCR);
    gpio_init_int(BUTTON1_PIN, BUTTON_MODE, GPIO_BOTH, button_pressed, NULL);
    thread_create(reader_stack, sizeof(reader_stack), THREAD_PRIORITY_MAIN - 2, THREAD_CREATE_STACKTEST, reader, NULL,
                  "reader");

    static fp_state_t end; /* static: larger than a frame the stack guard admits */
    fp_churn(&main_start, &end, ROUNDS);
    printf("main: FP state %s\n", verdict(fp_state_wrong(&main_start, &end, ROUNDS, 0)));
    printf("button handler: %u run(s), FP state %s\n", handler_runs, verdict(handler_wrong));
    return 0;
}
