/*
 * Reset and fault handling common to every Cortex-M: the ISR stack, the reset
 * handler that prepares RAM and starts board, C library and kernel, and the
 * handlers that turn faults into a kernel panic.
 */
#include "board.h"
#include "cpu.h"
#include "fp_context.h"
#include "hard_fault_report.h"
#include "kernel_init.h"
#include "panic.h"
#include "sched.h"
#include "stack_guard.h"
#include "thread.h"
#include "vectors_cortexm.h"

/* Symbols of the memory layout; only their addresses mean anything. */
extern "C" {
extern uint32_t _etext;
extern uint32_t _srelocate;
extern uint32_t _erelocate;
extern uint32_t _szero;
extern uint32_t _ezero;
extern uint32_t _sstack;
extern uint32_t _estack;
extern uint32_t _sram;
extern uint32_t _eram;

void __libc_init_array(void);

/* The main stack; the linker layout places it at the bottom of the image's
 * RAM, so an overflow runs into RAM the image does not use. */
__attribute__((used, section(".isr_stack"))) uint8_t isr_stack[ISR_STACKSIZE];
}

namespace {

bool below(const void *address, const void *end)
{
    return reinterpret_cast<uintptr_t>(address) < reinterpret_cast<uintptr_t>(end);
}

uintptr_t address_of(const void *pointer)
{
    return reinterpret_cast<uintptr_t>(pointer);
}

/* Words of the exception frame EXC_RETURN describes; its stacked registers
 * sit at the same offsets in both kinds. A macro: the default build then
 * compiles the very expressions it always did. */
#ifdef FP_CONTEXT_ENABLED
#define FRAME_WORDS(exc_return)                                                                    \
    (((exc_return)&EXC_RETURN_BASIC_FRAME) ? FRAME_WORDS_BASIC : FRAME_WORDS_EXTENDED)
#else
#define FRAME_WORDS(exc_return) FRAME_WORDS_BASIC
#endif

/*
 * Main stack left once `required` bytes are used from the trampoline's
 * entry, where the handler's budget starts: measured from the handler's own
 * stack pointer, its frames would count twice and a fault with room to
 * spare would report a shortfall.
 */
inline int _stack_size_left(const uint32_t *entry_sp, uint32_t required)
{
    return static_cast<int>(address_of(entry_sp) - address_of(&_sstack) - required);
}

/*
 * Whether the frame can be read and holds the context. Outside RAM a read
 * would fault (locking the core up, as HardFault cannot take a fault) or
 * touch a peripheral; a failed stacking leaves the words unwritten.
 */
fault_frame_t frame_state(const uint32_t *frame, uint32_t cfsr)
{
    const uintptr_t address = address_of(frame);
    if ((address & 3) != 0 || address < CPU_RAM_BASE ||
        address > address_of(&_eram) - 8 * sizeof(uint32_t)) {
        return FAULT_FRAME_UNREADABLE;
    }
    if (cfsr & (SCB_CFSR_MSTKERR_Msk | SCB_CFSR_STKERR_Msk)) {
        return FAULT_FRAME_NOT_STACKED;
    }
    return FAULT_FRAME_READ;
}

/*
 * Whether the fault is the running thread's stack overflow: its frame, on
 * the process stack, left the thread's stack; or a handler (the switch,
 * saving r4-r11 on the thread's stack from PendSV) wrote into the thread's
 * guard. `overflowed` then names the thread.
 */
bool thread_overflowed(const uint32_t *frame, uint32_t exc_return, const fault_registers_t &fsr,
                       fault_thread_t &overflowed)
{
    const thread_t *thread = const_cast<const thread_t *>(sched_active_thread);
    if (thread == nullptr) {
        return false;
    }
    const uintptr_t low = stack_guard_usable_start(thread->stack_start);
    const uintptr_t high = address_of(thread); /* the control block tops the stack */
    if (exc_return & 4) {
        if (address_of(frame) >= low &&
            address_of(frame) <= high - FRAME_WORDS(exc_return) * sizeof(uint32_t)) {
            return false;
        }
        overflowed = {
            thread->name, thread->pid, low, high, static_cast<uint32_t>(address_of(frame)), false};
        return true;
    }
#ifdef MODULE_STACK_GUARD
    if ((fsr.cfsr & SCB_CFSR_MMARVALID_Msk) && fsr.mmfar >= low - STACK_GUARD_SIZE &&
        fsr.mmfar < low) {
        uint32_t psp;
        __asm__ __volatile__("mrs %0, psp" : "=r"(psp));
        overflowed = {thread->name, thread->pid, low, high, psp, true};
        return true;
    }
#else
    (void)fsr;
#endif
    return false;
}

}

extern "C" {

__attribute__((weak)) void pre_startup(void)
{
}

__attribute__((weak)) void post_startup(void)
{
}

/*
 * Whole words, in plain loops: the compiler must not turn them into library
 * calls, which would run before the C library's data exists.
 */
__attribute__((optimize("no-tree-loop-distribute-patterns"))) void reset_handler_default(void)
{
    uint32_t *dst;
    const uint32_t *src;
    uint32_t *top;

    pre_startup();

    /* The canary below the words this function occupies marks how deep the
     * ISR stack has ever reached. */
    __asm__ __volatile__("mov %0, sp" : "=r"(top));
    for (dst = &_sstack; below(dst, top); dst++) {
        *dst = STACK_CANARY_WORD;
    }

    for (src = &_etext, dst = &_srelocate; below(dst, &_erelocate); src++, dst++) {
        *dst = *src;
    }
    for (dst = &_szero; below(dst, &_ezero); dst++) {
        *dst = 0;
    }

    post_startup();
    board_init();
    __libc_init_array(); /* its _init hook opens the console */
    kernel_init();
}

void nmi_default(void)
{
    core_panic(PANIC_NMI_HANDLER, "NMI HANDLER");
}

void mem_manage_default(void)
{
    core_panic(PANIC_MEM_MANAGE, "MEM MANAGE HANDLER");
}

void bus_fault_default(void)
{
    core_panic(PANIC_BUS_FAULT, "BUS FAULT HANDLER");
}

void usage_fault_default(void)
{
    core_panic(PANIC_USAGE_FAULT, "USAGE FAULT HANDLER");
}

void debug_mon_default(void)
{
    core_panic(PANIC_DEBUG_MON, "DEBUG MON HANDLER");
}

void dummy_handler_default(void)
{
    core_panic(PANIC_DUMMY_HANDLER, "DUMMY HANDLER");
}

/*
 * The fault registers are copied before anything is printed and nothing is
 * allocated, so the report needs no more main stack than
 * HARDFAULT_HANDLER_REQUIRED_STACK_SPACE.
 */
void hard_fault_handler(uint32_t *sp, uint32_t corrupted, uint32_t exc_return,
                        uint32_t *r4_to_r11_stack)
{
    fault_registers_t fsr = {};
#if CPU_HAS_EXTENDED_FAULT_REGISTERS
    /* Read before printing can disturb them. */
    fsr.bfar = SCB->BFAR;
    fsr.mmfar = SCB->MMFAR;
    fsr.cfsr = SCB->CFSR;
    fsr.hfsr = SCB->HFSR;
    fsr.dfsr = SCB->DFSR;
    fsr.afsr = SCB->AFSR;
    /* A data bus fault here would lock the core up: with the C library's
     * state trashed by whatever caused this fault, the report's own loads
     * and stores may go anywhere. Ignored, they only garble the text. */
    SCB->CCR = SCB->CCR | SCB_CCR_BFHFNMIGN_Msk;
    const fault_registers_t *fault_registers = &fsr;
#else
    const fault_registers_t *fault_registers = nullptr;
#endif

    const fault_frame_t state =
        corrupted ? fault_frame_t{FAULT_FRAME_SP_CORRUPTED} : frame_state(sp, fsr.cfsr);
    fault_thread_t thread;
    hard_fault_print_report(fault_registers, sp, state, exc_return, _sstack == STACK_CANARY_WORD,
                            thread_overflowed(sp, exc_return, fsr, thread) ? &thread : nullptr);

    if (state == FAULT_FRAME_READ) {
        /* The trampoline pushed r4-r11 first thing: above them is its entry. */
        hard_fault_print_stack_shortfall(
            _stack_size_left(r4_to_r11_stack + 8, HARDFAULT_HANDLER_REQUIRED_STACK_SPACE));
        /* xPSR bit 9: the processor added a word to align the frame. */
        uint32_t *orig_sp = sp + FRAME_WORDS(exc_return) + ((sp[7] & (1U << 9)) ? 1 : 0);
        /* Every core register but pc gets its pre-fault value, so a debugger
         * at the breakpoint sees the faulting context. The inputs stay clear
         * of r0-r3 and r12 and are used before r4-r11 are overwritten. */
        __asm__ __volatile__("mov    r0, %[frame]\n"
                             "ldr    r2, [r0, #8]\n"
                             "ldr    r3, [r0, #12]\n"
                             "ldr    r1, [r0, #16]\n"
                             "mov    r12, r1\n"
                             "ldr    r1, [r0, #20]\n"
                             "mov    lr, r1\n"
                             "mov    sp, %[orig_sp]\n"
                             "mov    r1, %[saved]\n"
                             "ldm    r1, {r4-r11}\n"
                             "ldr    r1, [r0, #4]\n"
                             "ldr    r0, [r0, #0]\n"
                             :
                             : [frame] "r"(sp), [orig_sp] "r"(orig_sp), [saved] "r"(r4_to_r11_stack)
                             : "r0", "r1", "r2", "r3", "r12");
    }

    __BKPT(1);
    core_panic(PANIC_HARD_FAULT, "HARD FAULT HANDLER");
}
}
