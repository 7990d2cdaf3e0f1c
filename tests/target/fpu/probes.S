/*
 * A fault with FP state: the processor stacks the extended frame. The FP
 * registers get values of their own too, the core registers those of
 * fault_markers.h.
 */
#include "fault_markers.h"

    .syntax unified
    .thumb
    .text

/* void probe_fp_bad_load(uint32_t address): loads from `address` once the
 * FPU is in use. Does not return. */
    .global probe_fp_bad_load
    .type probe_fp_bad_load, %function
    .thumb_func
probe_fp_bad_load:
    vmov.f32 s0, #1.0               /* the first FP instruction: from here the frame is extended */
    vmov.f32 s15, #2.0
    vmov.f32 s16, #3.0
    vmov.f32 s31, #4.0
    load_markers
    ldr     r0, [r0]                /* the fault */
    b       .
    .size probe_fp_bad_load, . - probe_fp_bad_load
