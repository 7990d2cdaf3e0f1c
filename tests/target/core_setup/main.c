/*
 * The core as cortexm_init() leaves it, and what the interrupt operations
 * report: nested masking in thread code, irq_arch_in() in thread mode, in
 * SVCall and PendSV (through a wrapper of sched_run) and in the UART0
 * handler (through a receive hook; the test's input sends one byte).
 */
#include <stdint.h>
#include <stdio.h>

#include "cpu.h"
#include "irq.h"
#include "sched.h"
#include "thread.h"
#include "uart_probe.h"

/* irq_arch_in() at each sched_run, in call order. */
static volatile int switch_ipsr[8];
static volatile unsigned int switches;
static volatile int uart_ipsr = -1;

int __real_sched_run(void);

int __wrap_sched_run(void)
{
    if (switches < sizeof(switch_ipsr) / sizeof(switch_ipsr[0])) {
        switch_ipsr[switches] = irq_arch_in();
    }
    switches = switches + 1;
    return __real_sched_run();
}

static void check_priorities(void)
{
    unsigned int at_default = 0;
    for (unsigned int line = 0; line < CPU_IRQ_NUMOF; line++) {
        at_default += (NVIC->IP[line] == 0x40);
    }
    printf("NVIC IP bytes 0-37 reading 0x40: %u\n", at_default);
    printf("SHP:");
    for (unsigned int i = 0; i < sizeof(SCB->SHP); i++) {
        printf(" %02x", SCB->SHP[i]);
    }
    printf("\n");
    printf("VTOR: 0x%08lx\n", (unsigned long)SCB->VTOR);
    printf("SCR: 0x%08lx\n", (unsigned long)SCB->SCR);
    printf("CCR STKALIGN: %lu\n", (unsigned long)((SCB->CCR & SCB_CCR_STKALIGN_Msk) != 0));
    printf("CPACR CP10/CP11: 0x%08lx\n", (unsigned long)(SCB->CPACR & 0x00f00000u));
}

static void check_masking(void)
{
    unsigned int outer = irq_arch_disable();
    unsigned int inner = irq_arch_disable();
    int in_masked = irq_arch_in();
    irq_arch_restore(inner);
    unsigned int after_inner = __get_PRIMASK();
    irq_arch_restore(outer);
    unsigned int after_outer = __get_PRIMASK();
    printf("nested irq_arch_disable: %u then %u; PRIMASK after restoring them: %u then %u\n", outer,
           inner, after_inner, after_outer);

    (void)irq_arch_disable();
    unsigned int from_masked = irq_arch_enable();
    unsigned int primask_masked = __get_PRIMASK();
    unsigned int from_unmasked = irq_arch_enable();
    unsigned int primask_unmasked = __get_PRIMASK();
    printf("irq_arch_enable from masked: %u (PRIMASK %u), from unmasked: %u (PRIMASK %u)\n",
           from_masked, primask_masked, from_unmasked, primask_unmasked);
    printf("irq_arch_in in thread mode: %d, masked: %d\n", irq_arch_in(), in_masked);
}

static void *ends_at_once(void *arg)
{
    (void)arg;
    return NULL;
}

static void check_switch_contexts(void)
{
    static char stack[512];

    /* Start of threading was the first sched_run; then PendSV for a yield,
     * PendSV for a more urgent new thread, SVCall once it has ended. */
    thread_yield();
    thread_create(stack, sizeof(stack), THREAD_PRIORITY_MAIN - 1, 0, ends_at_once, NULL, "t");
    printf("irq_arch_in in sched_run:");
    for (unsigned int i = 0; i < switches && i < 4; i++) {
        printf(" %d", switch_ipsr[i]);
    }
    printf(" (%u calls)\n", switches);
}

static void record_uart_ipsr(void)
{
    uart_ipsr = irq_arch_in();
}

int main(void)
{
    /* Before anything is printed, so the byte cannot come too early. */
    uart_probe_install(record_uart_ipsr);
    check_priorities();
    check_masking();
    check_switch_contexts();
    while (uart_ipsr < 0) {
    }
    printf("irq_arch_in in the UART0 handler: %d\n", uart_ipsr);
    return 0;
}
