/*
 * The HardFault trampoline. It runs before anything may be pushed: it checks
 * the main stack pointer, finds the exception frame and saves r4-r11, using
 * only r0-r3 (already stacked by the processor), lr and sp.
 */
#include "fp_context.h"
#include "vectors_cortexm.h"

    .syntax unified
    .thumb
    .section .text.hard_fault_default, "ax", %progbits

    .global hard_fault_default
    .type hard_fault_default, %function

hard_fault_default:
    ldr     r1, =_estack
    ldr     r2, =_eram
    ldr     r3, =_sram + HARDFAULT_HANDLER_REQUIRED_STACK_SPACE
    mov     r0, sp
    cmp     r0, r2                  /* above the end of RAM: corrupted */
    bhi     fix_msp
    cmp     r0, r3                  /* too little room left for the report: corrupted */
    bls     fix_msp
    movs    r1, #0                  /* corrupted = 0 */
    b       test_sp

fix_msp:
    mov     sp, r1                  /* start again at the top of the ISR stack */
    movs    r1, #1                  /* corrupted = 1 */

test_sp:
    mov     r2, lr                  /* exc_return */
    tst     r2, #4                  /* EXC_RETURN bit 2: the frame is on the process stack */
    bne     use_psp
    mrs     r0, msp                 /* read after any reset above */
    b       out

use_psp:
    mrs     r0, psp

out:
    push    {r4-r11}
#ifdef FP_CONTEXT_ENABLED
    /* A deferred save of S0-S15 into the frame would fault (and lock the
     * core up) where the frame cannot be written; the report shows none of
     * them, and the FPU still holds them. */
    ldr     r3, =FP_FPCCR_ADDRESS
    ldr     r4, [r3]
    bic     r4, r4, #FP_FPCCR_LSPACT
    str     r4, [r3]
#endif
    mov     r3, sp                  /* r4_to_r11_stack */
    bl      hard_fault_handler      /* (frame, corrupted, exc_return, r4_to_r11_stack) */

    .size hard_fault_default, . - hard_fault_default
    .pool
