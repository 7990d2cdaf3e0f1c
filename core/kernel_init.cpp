/*
 * Kernel start-up: creates the idle and the main thread in static stack
 * areas and starts threading. The main thread runs the system modules'
 * start-up, prints the banner and calls the application.
 */
#include "kernel_init.h"

#include <stdio.h>

#include "auto_init.h"
#include "irq.h"
#include "lpm.h"
#include "thread.h"

/* C++ forbids calling main(); the application's entry is reached by its
 * symbol instead. */
extern "C" int application_main(void) __asm__("main");

extern "C" {

const char *idle_name = "idle";
const char *main_name = "main";
volatile int lpm_prevent_sleep;
}

namespace {

/* Pointer-aligned, so that thread_create skips no bytes. */
alignas(void *) char idle_stack[THREAD_STACKSIZE_IDLE];
alignas(void *) char main_stack[THREAD_STACKSIZE_MAIN];

}

extern "C" void kernel_init(void)
{
    /* Interrupts stay masked until the first thread is entered. */
    (void)irq_disable();

    /* No thread runs yet, so no switch may be considered. */
    thread_create(idle_stack, sizeof(idle_stack), THREAD_PRIORITY_IDLE,
                  THREAD_CREATE_WOUT_YIELD | THREAD_CREATE_STACKTEST, idle_thread, nullptr,
                  idle_name);
    thread_create(main_stack, sizeof(main_stack), THREAD_PRIORITY_MAIN,
                  THREAD_CREATE_WOUT_YIELD | THREAD_CREATE_STACKTEST, main_trampoline, nullptr,
                  main_name);

    cpu_switch_context_exit();
}

extern "C" void *idle_thread(void *)
{
    /* lpm_prevent_sleep does not matter: idle is never deeper than LPM_IDLE. */
    for (;;) {
        lpm_set(LPM_IDLE);
    }
}

extern "C" void *main_trampoline(void *)
{
#ifdef MODULE_AUTO_INIT
    auto_init();
#endif
    printf("main(): This is TARN! (Version: " TARN_VERSION ")\n");
    application_main();
    return nullptr;
}
