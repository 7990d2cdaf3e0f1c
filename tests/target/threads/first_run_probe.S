/*
 * Entry function of a thread that records the registers it is started with,
 * before any of them can change, then returns through lr like a C function.
 */
    .syntax unified
    .thumb
    .section .text.first_run_probe, "ax", %progbits
    .global first_run_probe
    .type first_run_probe, %function
first_run_probe:
    push    {r0-r12, lr}            /* all of them as found; flags are untouched */
    mrs     r4, xpsr                /* flags and IPSR (the Thumb bit reads as 0) */
    mrs     r5, control             /* which stack, privilege */
    add     r6, sp, #56             /* sp at entry, before the push */
    ldr     r0, =first_run_regs
    mov     r1, sp
    movs    r2, #14
1:  ldr     r3, [r1], #4            /* copy r0-r12, lr from the push */
    str     r3, [r0], #4
    subs    r2, r2, #1
    bne     1b
    stmia   r0!, {r4-r6}            /* then xpsr, control, sp */
    pop     {r0-r12, lr}
    bx      lr                      /* the thread's return */
    .size first_run_probe, . - first_run_probe
    .pool
