/*
 * A C application over the public API: it includes every public header, so
 * the build proves they are valid C, and it uses the kernel, the ring buffer
 * and the interrupt mask from C, so the link proves the C names exist.
 */
#include "arch/irq_arch.h"
#include "arch/lpm_arch.h"
#include "arch/panic_arch.h"
#include "arch/thread_arch.h"
#include "assert.h"
#include "auto_init.h"
#include "bitarithm.h"
#include "ble/ad.h"
#include "ble/addr.h"
#include "ble/adv.h"
#include "ble/pdu.h"
#include "ble/scan.h"
#include "board.h"
#include "cib.h"
#include "clist.h"
#include "cond.h"
#include "context_frame.h"
#include "core_cm4.h"
#include "core_intrinsics.h"
#include "event_flags.h"
#include "fp_context.h"
#include "cpu.h"
#include "cpu_conf.h"
#include "cpu_conf_common.h"
#include "irq.h"
#include "irq_arch_inline.h"
#include "kernel_defines.h"
#include "kernel_debug_info.h"
#include "kernel_init.h"
#include "kernel_types.h"
#include "kvstore.h"
#include "list.h"
#include "lpm.h"
#include "msg.h"
#include "mutex.h"
#include "nrf52.h"
#include "nrf52_bitfields.h"
#include "panic.h"
#include "periph/adc.h"
#include "periph/die_temp.h"
#include "periph/flash.h"
#include "periph/gpio.h"
#include "periph/hwrng.h"
#include "periph/i2c.h"
#include "periph/ppi.h"
#include "periph/pwm.h"
#include "periph/radio.h"
#include "periph/reset_reason.h"
#include "periph/spi.h"
#include "periph/uart.h"
#include "periph/wdt.h"
#include "periph_conf.h"
#include "periph_cpu.h"
#include "pi_lock.h"
#include "sched.h"
#include "sema.h"
#include "shell.h"
#include "sht3x.h"
#include "spi_nor.h"
#include "stack_guard.h"
#include "thread.h"
#include "thread_arch_inline.h"
#include "thread_end.h"
#include "thread_wait.h"
#include "timer.h"
#include "timer_arch.h"
#include "tsrb.h"
#include "uart_stdio.h"
#include "vectors_cortexm.h"

/* Shared with the port's assembly, yet an unsigned byte count in C. */
static_assert(_Generic(HARDFAULT_HANDLER_REQUIRED_STACK_SPACE, unsigned int : 1, default : 0),
              "the hard-fault stack budget is unsigned");

static char worker_stack[THREAD_STACKSIZE_DEFAULT];
static mutex_t handover = MUTEX_INIT;
static sema_t sema = SEMA_INIT(0, 1);
static cond_t cond = COND_INIT;
static event_flags_t event = EVENT_FLAGS_INIT;
static pi_lock_t pi = PI_LOCK_INIT;
static char ring_mem[8];
static tsrb_t ring = TSRB_INIT(ring_mem);

static void *worker(void *arg)
{
    (void)arg;
    mutex_lock(&handover);
    printf("worker %d got the mutex\n", (int)sched_active_pid);
    return NULL;
}

int main(void)
{
    char c = 0;

    /* The worker is more urgent: it runs at once and blocks on the mutex
     * main holds, until main hands it over. */
    mutex_lock(&handover);
    kernel_pid_t pid = thread_create(worker_stack, sizeof(worker_stack), THREAD_PRIORITY_MAIN - 1,
                                     THREAD_CREATE_STACKTEST, worker, NULL, "worker");
    printf("created worker %d\n", (int)pid);
    mutex_unlock(&handover);

    unsigned int state = irq_disable();
    tsrb_add_one(&ring, 'C');
    irq_restore(state);
    tsrb_get(&ring, &c, 1);
    assert(c == 'C');
    printf("ring gave back %c; %d threads\n", c, sched_num_threads);

    msg_t m = {0};
    sema_post(&sema);
    cond_signal(&cond);
    event_flags_set(&event, 1);
    pi_lock_acquire(&pi);
    printf("messaging from C: %d %d %d %d\n", msg_try_receive(&m), sema_try_wait(&sema),
           event_flags_try_wait_any(&event, 1, NULL), pi_lock_release(&pi));
    return 0;
}
