/*
 * Start-up as main() finds it: the ISR stack's canary, RAM prepared by the
 * reset handler, the pins after board_init() and in main(), the two
 * start-up threads, and the idle thread after main() has returned
 * (board_init() and lpm_arch_set() are seen through link-time wrappers).
 */
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "board.h"
#include "cpu.h"
#include "kernel_init.h"
#include "lpm.h"
#include "periph/uart.h"
#include "sched.h"
#include "thread.h"

/* Left by pre_startup() in every word the reset handler is to write. */
#define PAINT (0x5AA5F00Du)
/* Words at the very end of RAM, in the heap, that nothing at reset may touch. */
#define HEAP_TAIL_WORDS (16)

/* Symbols of the memory layout, as arrays: only their addresses are used. */
extern uint32_t _sstack[], _estack[], _srelocate[], _erelocate[], _szero[], _ezero[], _eram[];

/* NRF_P0->DIR, which the device header keeps reserved. */
static volatile uint32_t *const p0_dir = (volatile uint32_t *)0x50000514u;

/* volatile: the checks must read the words, not the initialisers. */
static volatile uint32_t relocated[4] = {0x11111111u, 0x22222222u, 0x33333333u, 0x44444444u};
static volatile uint32_t zeroed[16];

/* Computed from the address: the compiler sees _eram as an object to stay
 * inside. Inlined, like paint(): pre_startup() must not call below its frame. */
static inline __attribute__((always_inline)) uint32_t *heap_tail(void)
{
    return (uint32_t *)((uintptr_t)_eram - HEAP_TAIL_WORDS * sizeof(uint32_t));
}

static inline __attribute__((always_inline)) void paint(uint32_t *from, uint32_t *to)
{
    for (volatile uint32_t *word = from; word < to; word++) {
        *word = PAINT;
    }
}

static unsigned int count_paint(const uint32_t *from, const uint32_t *to)
{
    unsigned int n = 0;
    for (const volatile uint32_t *word = from; word < to; word++) {
        n += (*word == PAINT);
    }
    return n;
}

/*
 * Runs before RAM is prepared, so it uses no variable: it paints the ISR
 * stack below its own frame, .relocate, .bss and the end of the heap, so
 * that main() can tell which words the reset handler wrote.
 */
__attribute__((optimize("no-tree-loop-distribute-patterns"))) void pre_startup(void)
{
    uint32_t *sp;
    __asm__ volatile("mov %0, sp" : "=r"(sp));
    paint(_sstack, sp);
    paint(_srelocate, _erelocate);
    paint(_szero, _ezero);
    paint(heap_tail(), _eram);
}

static const char *yes_no(int condition)
{
    return condition ? "yes" : "no";
}

static void check_ram(void)
{
    printf("isr stack: canary at _sstack: %s\n", yes_no(_sstack[0] == STACK_CANARY_WORD));
    printf("isr stack: words the canary fill missed: %u\n", count_paint(_sstack, _estack));
    printf(".relocate: initial values: %s, words not copied: %u\n",
           yes_no(relocated[0] == 0x11111111u && relocated[1] == 0x22222222u &&
                  relocated[2] == 0x33333333u && relocated[3] == 0x44444444u),
           count_paint(_srelocate, _erelocate));
    unsigned int nonzero = 0;
    for (unsigned int i = 0; i < sizeof(zeroed) / sizeof(zeroed[0]); i++) {
        nonzero += (zeroed[i] != 0);
    }
    /* The running thread's own stack may hold any value by now; the
     * stack-test pattern was written over it anyway. */
    const volatile thread_t *me = sched_active_thread;
    unsigned int uncleared = count_paint(_szero, (const uint32_t *)me->stack_start) +
                             count_paint((const uint32_t *)me, _ezero);
    printf(".bss: non-zero words of a zeroed array: %u, words not cleared: %u\n", nonzero,
           uncleared);
    printf("heap: words at the end of RAM left as they were: %u of %u\n",
           count_paint(heap_tail(), _eram), HEAP_TAIL_WORDS);
}

/* P0's DIR and OUT as board_init() left them. */
static uint32_t dir_after_board_init, out_after_board_init;

void __real_board_init(void);

void __wrap_board_init(void)
{
    __real_board_init();
    dir_after_board_init = *p0_dir;
    out_after_board_init = NRF_P0->OUT;
}

static void check_pins(void)
{
    const uint32_t leds = LED0_MASK | LED1_MASK | LED2_MASK | LED3_MASK;
    printf("after board_init: P0 outputs 0x%08lx, LED pins high (dark): %s\n",
           (unsigned long)dir_after_board_init, yes_no((out_after_board_init & leds) == leds));
    printf("in main: P0 outputs 0x%08lx, LED pins high (dark): %s\n", (unsigned long)*p0_dir,
           yes_no((NRF_P0->OUT & leds) == leds));
}

/* The running thread's stack guard covers its lowest word when the area
 * starts on a guard boundary: the word is read with the MPU off. */
static uint32_t read_unguarded(const uint32_t *word)
{
    const uint32_t ctrl = MPU->CTRL;
    MPU->CTRL = 0;
    __DSB();
    __ISB();
    const uint32_t value = *word;
    MPU->CTRL = ctrl;
    __DSB();
    __ISB();
    return value;
}

static void print_thread(kernel_pid_t pid)
{
    const volatile thread_t *t = sched_threads[pid];
    const uint32_t *lowest = (const uint32_t *)t->stack_start;
    printf("thread %d: %s, priority %u, status %u, stack proper %d bytes, "
           "lowest word holds its address: %s\n",
           pid, t->name, t->priority, t->status, (int)((const char *)t - t->stack_start),
           yes_no(read_unguarded(lowest) == (uint32_t)(uintptr_t)lowest));
}

static void check_threads(void)
{
    printf("running thread: %d\n", sched_active_pid);
    print_thread(1);
    print_thread(2);
    printf("sched_num_threads in main: %d\n", sched_num_threads);
}

int main(void)
{
    check_ram();
    check_pins();
    check_threads();
    /* The idle thread must not care. */
    lpm_prevent_sleep = 1;
    puts("main returns");
    return 0;
}

/* Small enough for the idle thread's stack: no printf. */
static void put_text(const char *text)
{
    uart_write(UART_DEV(0), (const uint8_t *)text, strlen(text));
}

static void put_number(int value)
{
    char digits[12];
    int n = (int)sizeof(digits);
    unsigned int v = value < 0 ? -(unsigned int)value : (unsigned int)value;
    do {
        digits[--n] = (char)('0' + v % 10);
        v /= 10;
    } while (v != 0);
    if (value < 0) {
        digits[--n] = '-';
    }
    uart_write(UART_DEV(0), (const uint8_t *)&digits[n], sizeof(digits) - n);
}

lpm_mode_t __real_lpm_arch_set(lpm_mode_t target);

/* The idle thread's first request, reported once. */
lpm_mode_t __wrap_lpm_arch_set(lpm_mode_t target)
{
    static int reported;

    if (!reported) {
        reported = 1;
        put_text("idle: running thread ");
        put_number(sched_active_pid);
        put_text(", sched_num_threads ");
        put_number(sched_num_threads);
        put_text(", lpm_prevent_sleep ");
        put_number(lpm_prevent_sleep);
        put_text(", mode requested ");
        put_number(target);
        put_text("\n");
    }
    return __real_lpm_arch_set(target);
}
