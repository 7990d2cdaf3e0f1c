/*
 * The first stage at flash address 0, outside the image: reset starts the
 * image from its vector table at IMAGE_BASE, and every other exception is
 * forwarded to the handler in the same word of that table. Forwarding uses
 * only r0 and r1, which the processor has stacked, so SP, LR and r4-r11
 * reach the image's handler as they were on exception entry.
 */
    .syntax unified
    .thumb

    .equ IMAGE_BASE, 0x0001F000
    .equ VECTOR_WORDS, 16 + 38      /* system exceptions + nRF52832 interrupt lines */

    .section .vectors, "a", %progbits
    .global first_stage_vectors
first_stage_vectors:
    .word   _boot_stack             /* used only until the image's stack is loaded */
    .word   first_stage_reset
    .rept   VECTOR_WORDS - 2
    .word   first_stage_forward
    .endr

    .text
    .global first_stage_reset
    .type first_stage_reset, %function
first_stage_reset:
    ldr     r0, =IMAGE_BASE
    ldr     r1, [r0]                /* word 0: the image's initial main stack pointer */
    msr     msp, r1
    ldr     r0, [r0, #4]            /* word 1: its reset handler */
    bx      r0
    .size first_stage_reset, . - first_stage_reset

    .global first_stage_forward
    .type first_stage_forward, %function
first_stage_forward:
    mrs     r0, ipsr                /* number of the exception being entered */
    ldr     r1, =IMAGE_BASE
    ldr     r0, [r1, r0, lsl #2]    /* the image's handler for it */
    bx      r0                      /* not bl: lr keeps the EXC_RETURN value */
    .size first_stage_forward, . - first_stage_forward

    .pool
