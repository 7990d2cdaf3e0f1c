/*
 * Faults and panics, one case per run: the case's name arrives on the
 * console, the case ends the run in a report and a breakpoint (or, when the
 * simulator continues past breakpoints, in System OFF).
 */
#include <assert.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "cpu.h"
#include "named_case.h"
#include "panic.h"
#include "probe_registers.h"
#include "thread.h"
#include "uart_stdio.h"

extern uint32_t _sram;
extern uint32_t _eram;
extern uint32_t _sstack;

void probe_bad_load(uint32_t address, uint32_t msp);
void probe_bad_load_on(uint32_t address, uint32_t psp);
void probe_misaligned_load(uint32_t address);
void probe_svc_masked(void);
void probe_undefined(void);

/* Just past the end of RAM: nothing answers there. */
#define BAD_ADDRESS (CPU_RAM_BASE + CPU_RAM_SIZE)

static uint32_t ram_start(void)
{
    return (uint32_t)(uintptr_t)&_sram;
}

static uint32_t ram_end(void)
{
    return (uint32_t)(uintptr_t)&_eram;
}

static void pend_interrupt(unsigned line)
{
    volatile uint32_t *iser = &NVIC_ISER0 + line / 32;
    volatile uint32_t *ispr = &NVIC_ISPR0 + line / 32;
    *iser = 1UL << (line % 32);
    *ispr = 1UL << (line % 32);
    __asm__ volatile("dsb\n\tisb" ::: "memory");
}

/* The main-stack pointer a fault in the SWI1 handler starts from. */
static uint32_t isr_fault_msp;

void isr_swi1(void)
{
    probe_bad_load(BAD_ADDRESS, isr_fault_msp);
}

/* An interrupt handler that needs more than the ISR stack holds. It runs
 * on the main stack, which has no guard to step over: its frame is let
 * through the build's check. */
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wstack-usage="
void isr_swi0(void)
{
    volatile uint32_t deep[160];
    for (unsigned i = 0; i < sizeof(deep) / sizeof(deep[0]); i++) {
        deep[i] = i;
    }
}
#pragma GCC diagnostic pop

/* Armed by the second-panic case: a panic raised while the first one
 * prints, from inside its console output. */
static volatile int panic_on_next_write;

int __real_uart_stdio_write(const char *buffer, int len);

int __wrap_uart_stdio_write(const char *buffer, int len)
{
    if (panic_on_next_write) {
        panic_on_next_write = 0;
        core_panic(PANIC_GENERAL_ERROR, "second panic");
    }
    return __real_uart_stdio_write(buffer, len);
}

/*
 * The report's own use of the main stack: the free part of the ISR stack is
 * filled with a pattern before the fault, and the panic that follows the
 * report (past its breakpoint, on the thread's stack) looks how far down
 * the pattern was overwritten.
 */
#define UNUSED_STACK_WORD 0x5AFE5AFEUL
static uint32_t msp_at_fault;

void __real_panic_arch(void);

void __wrap_panic_arch(void)
{
    if (msp_at_fault != 0) {
        uint32_t *word = &_sstack + 1; /* above the canary */
        while (*word == UNUSED_STACK_WORD) {
            word++;
        }
        uint32_t used = msp_at_fault - (uint32_t)(uintptr_t)word;
        if (used <= 344) {
            puts("main stack used from the fault to the breakpoint: within 344 bytes");
        }
        else {
            printf("main stack used from the fault to the breakpoint: %lu bytes, beyond 344\n",
                   (unsigned long)used);
        }
    }
    __real_panic_arch();
}

static void report_stack_use(void)
{
    uint32_t msp;
    __asm__ volatile("mrs %0, msp" : "=r"(msp));
    for (uint32_t *word = &_sstack + 1; (uint32_t)(uintptr_t)word < msp; word++) {
        *word = UNUSED_STACK_WORD;
    }
    msp_at_fault = msp;
    probe_bad_load(BAD_ADDRESS, 0);
}

static void bad_load(void)
{
    probe_bad_load(BAD_ADDRESS, 0);
}

static void msp_at_lower_bound(void)
{
    probe_bad_load(BAD_ADDRESS, ram_start() + 344);
}

static void msp_just_valid(void)
{
    probe_bad_load(BAD_ADDRESS, ram_start() + 348);
}

static void msp_at_ram_end(void)
{
    probe_bad_load(BAD_ADDRESS, ram_end());
}

static void msp_above_ram_end(void)
{
    probe_bad_load(BAD_ADDRESS, ram_end() + 8);
}

static void misaligned_sp(void)
{
    probe_misaligned_load(BAD_ADDRESS);
}

static void isr_stack_overrun(void)
{
    pend_interrupt(SWI0_EGU0_IRQn);
    probe_bad_load(BAD_ADDRESS, 0);
}

static void stray_irq_0(void)
{
    pend_interrupt(0);
}

static void stray_irq_37(void)
{
    pend_interrupt(37);
}

static void nmi(void)
{
    SCB_ICSR = SCB_ICSR_NMIPENDSET;
    __asm__ volatile("dsb\n\tisb" ::: "memory");
}

static void failed_assertion(void)
{
    volatile int zero = 0;
    assert(zero);
}

static void second_panic(void)
{
    panic_on_next_write = 1;
    core_panic(PANIC_GENERAL_ERROR, "first panic");
}

/* Frames the processor could not stack, or stacked outside RAM: the report
 * says so instead of reading them, and names the thread whose stack
 * pointer left its stack. */
static void psp_below_ram(void)
{
    probe_bad_load_on(BAD_ADDRESS, 0x20000010);
}

static void psp_above_ram(void)
{
    probe_bad_load_on(BAD_ADDRESS, ram_end() + 32);
}

static void psp_in_flash(void)
{
    probe_bad_load_on(BAD_ADDRESS, 0x00001000);
}

/* In a handler, 24 bytes more than the report needs are left below the
 * frame: no shortfall. 24 bytes fewer, and the trampoline starts afresh. */
static void isr_fault_with_room(void)
{
    isr_fault_msp = ram_start() + 344 + 32 + 24;
    pend_interrupt(SWI1_EGU1_IRQn);
}

static void isr_fault_without_room(void)
{
    isr_fault_msp = ram_start() + 344 + 32 - 24;
    pend_interrupt(SWI1_EGU1_IRQn);
}

/*
 * Two threads print while a byte arrives every millisecond: main sends 'm's
 * without pause, and a more urgent reader, woken by every byte, prints
 * "[R]". Either one panics: main while the reader keeps waking, or the
 * reader, most likely in the middle of one of main's bytes. The report must
 * come out whole, and nothing may print after it.
 */
static char reader_stack[THREAD_STACKSIZE_DEFAULT];
static volatile unsigned reader_wakeups;
static int reader_panics;

static void *reader(void *arg)
{
    (void)arg;
    for (;;) {
        char byte;
        uart_stdio_read(&byte, 1);
        reader_wakeups = reader_wakeups + 1;
        if (reader_panics && reader_wakeups == 5) {
            core_panic(PANIC_GENERAL_ERROR, "panic while printing");
        }
        uart_stdio_write("[R]", 3);
    }
    return NULL;
}

static void print_with_reader(int reader_is_the_one)
{
    reader_panics = reader_is_the_one;
    thread_create(reader_stack, sizeof(reader_stack), THREAD_PRIORITY_MAIN - 2,
                  THREAD_CREATE_STACKTEST, reader, NULL, "reader");
    while (reader_panics || reader_wakeups < 3) {
        uart_stdio_write("m", 1);
    }
    core_panic(PANIC_GENERAL_ERROR, "panic while printing");
}

static void panic_while_printing(void)
{
    print_with_reader(0);
}

static void panic_interrupts_printing(void)
{
    print_with_reader(1);
}

static const named_case_t cases[] = {
    {"bad_load", bad_load},
    {"report_stack_use", report_stack_use},
    {"msp_at_lower_bound", msp_at_lower_bound},
    {"msp_just_valid", msp_just_valid},
    {"msp_at_ram_end", msp_at_ram_end},
    {"msp_above_ram_end", msp_above_ram_end},
    {"misaligned_sp", misaligned_sp},
    {"isr_stack_overrun", isr_stack_overrun},
    {"stray_irq_0", stray_irq_0},
    {"stray_irq_37", stray_irq_37},
    {"nmi", nmi},
    {"failed_assertion", failed_assertion},
    {"second_panic", second_panic},
    {"psp_below_ram", psp_below_ram},
    {"psp_above_ram", psp_above_ram},
    {"psp_in_flash", psp_in_flash},
    {"isr_fault_with_room", isr_fault_with_room},
    {"isr_fault_without_room", isr_fault_without_room},
    {"panic_while_printing", panic_while_printing},
    {"panic_interrupts_printing", panic_interrupts_printing},
    {"svc_masked", probe_svc_masked},
    {"undefined", probe_undefined},
};

int main(void)
{
    if (named_case_run(cases, sizeof(cases) / sizeof(cases[0]))) {
        puts("case returned");
    }
    return 1;
}
