/*
 * Faults raised with every register holding a value of its own
 * (fault_markers.h), so that the hard-fault report and the registers at the
 * breakpoint can be checked. None of them returns.
 */
#include "fault_markers.h"

    .syntax unified
    .thumb
    .text

/* void probe_bad_load(uint32_t address, uint32_t msp): sets the main stack
 * pointer to `msp` unless it is 0, then loads from `address`. */
    .global probe_bad_load
    .type probe_bad_load, %function
    .thumb_func
probe_bad_load:
    cbz     r1, 1f
    msr     msp, r1                 /* where the fault handler will start */
1:  load_markers
    ldr     r0, [r0]                /* the fault */
    b       .
    .size probe_bad_load, . - probe_bad_load

/* void probe_bad_load_on(uint32_t address, uint32_t psp): as probe_bad_load,
 * with the thread's stack pointer set to `psp`. Thread mode on the process
 * stack only. */
    .global probe_bad_load_on
    .type probe_bad_load_on, %function
    .thumb_func
probe_bad_load_on:
    mov     sp, r1                  /* where the processor stacks the frame */
    load_markers
    ldr     r0, [r0]                /* the fault */
    b       .
    .size probe_bad_load_on, . - probe_bad_load_on

/* void probe_misaligned_load(uint32_t address): as probe_bad_load, from a
 * stack pointer 4 bytes off 8-byte alignment. */
    .global probe_misaligned_load
    .type probe_misaligned_load, %function
    .thumb_func
probe_misaligned_load:
    mov     r1, sp
    tst     r1, #4
    it      eq
    subeq   sp, sp, #4              /* sp % 8 == 4 */
    load_markers
    ldr     r0, [r0]                /* the fault */
    b       .
    .size probe_misaligned_load, . - probe_misaligned_load

/* void probe_svc_masked(void): an SVC with interrupts masked cannot be
 * taken and escalates. r0 = 0. */
    .global probe_svc_masked
    .type probe_svc_masked, %function
    .thumb_func
probe_svc_masked:
    movs    r0, #0
    load_markers
    cpsid   i
    svc     #0                      /* the fault */
    b       .
    .size probe_svc_masked, . - probe_svc_masked

/* void probe_undefined(void): an undefined instruction. r0 = 0. */
    .global probe_undefined
    .type probe_undefined, %function
    .thumb_func
probe_undefined:
    movs    r0, #0
    load_markers
    udf     #0                      /* the fault */
    b       .
    .size probe_undefined, . - probe_undefined

    .pool
