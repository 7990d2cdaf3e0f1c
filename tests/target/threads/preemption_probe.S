/*
 * Registers across a preemption: the preempted thread holds known values in
 * every register it can while it waits for a flag that an interrupt sets;
 * the thread that preempts it overwrites them all before it ends. Whatever
 * the preempted thread finds afterwards came from its saved context.
 */
    .syntax unified
    .thumb

/* void hold_registers(volatile unsigned int *flag, uint32_t *record)
 * Spins while *flag is 0, then stores r0, r1, r3-r12 and lr (13 words) at
 * record; r2 is the loop's scratch register. */
    .section .text.hold_registers, "ax", %progbits
    .global hold_registers
    .type hold_registers, %function
hold_registers:
    push    {r4-r11, lr}            /* callee-saved, restored at the end */
    ldr     r3, =0x33333333
    ldr     r4, =0x44444444
    ldr     r5, =0x55555555
    ldr     r6, =0x66666666
    ldr     r7, =0x77777777
    ldr     r8, =0x88888888
    ldr     r9, =0x99999999
    ldr     r10, =0xaaaaaaaa
    ldr     r11, =0xbbbbbbbb
    ldr     r12, =0xcccccccc
    ldr     lr, =0xeeeeeeee
1:  ldr     r2, [r0]                /* the interrupt lands in this loop */
    cmp     r2, #0
    beq     1b
    mov     r2, r1
    stmia   r2!, {r0, r1, r3-r12, lr}
    pop     {r4-r11, pc}
    .size hold_registers, . - hold_registers
    .pool

/* void scramble_registers_and_exit(void): ends the calling thread with
 * other values in r0-r12 and lr, so none of them can survive by chance. */
    .section .text.scramble_registers_and_exit, "ax", %progbits
    .global scramble_registers_and_exit
    .type scramble_registers_and_exit, %function
scramble_registers_and_exit:
    ldr     r0, =0xd0d0d0d0
    ldr     r1, =0xd1d1d1d1
    ldr     r2, =0xd2d2d2d2
    ldr     r3, =0xd3d3d3d3
    ldr     r4, =0xd4d4d4d4
    ldr     r5, =0xd5d5d5d5
    ldr     r6, =0xd6d6d6d6
    ldr     r7, =0xd7d7d7d7
    ldr     r8, =0xd8d8d8d8
    ldr     r9, =0xd9d9d9d9
    ldr     r10, =0xdadadada
    ldr     r11, =0xdbdbdbdb
    ldr     r12, =0xdcdcdcdc
    ldr     lr, =0xdededede
    b       sched_task_exit         /* never returns: no caller needs r4-r11 */
    .size scramble_registers_and_exit, . - scramble_registers_and_exit
    .pool
