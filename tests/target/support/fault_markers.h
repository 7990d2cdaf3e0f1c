/*
 * For the fault tests' probes (assembly): every register a value of its own,
 * so that the hard-fault report and the registers at its breakpoint can be
 * checked. r1-r3 = 0x11111111-0x33333333, r4-r10 = 0x44444444-0xaaaaaaaa,
 * r12 = 0xcccccccc, lr = 0xdddddddd, flags clear, and r11 the stack pointer
 * the fault interrupts; r0 is left alone.
 */
#ifndef FAULT_MARKERS_H
#define FAULT_MARKERS_H

/* clang-format off */
#ifdef __ASSEMBLER__
    .macro load_markers
    movs    r1, #0
    msr     APSR_nzcvqg, r1         /* stacked xPSR: only the Thumb bit (and bit 9) */
    ldr     r1, =0x11111111
    ldr     r2, =0x22222222
    ldr     r3, =0x33333333
    ldr     r4, =0x44444444
    ldr     r5, =0x55555555
    ldr     r6, =0x66666666
    ldr     r7, =0x77777777
    ldr     r8, =0x88888888
    ldr     r9, =0x99999999
    ldr     r10, =0xaaaaaaaa
    ldr     r12, =0xcccccccc
    ldr     lr, =0xdddddddd
    mov     r11, sp                 /* to compare with sp at the breakpoint */
    .endm
#endif
/* clang-format on */

#endif /* FAULT_MARKERS_H */
