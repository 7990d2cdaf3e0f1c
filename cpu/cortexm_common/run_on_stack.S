/*
 * thread_arch_run_on_stack(stack_top, function, arg): thread mode, on the
 * process stack, which from here on is the given one.
 */
    .syntax unified
    .thumb
    .section .text.thread_arch_run_on_stack, "ax", %progbits

    .global thread_arch_run_on_stack
    .type thread_arch_run_on_stack, %function
    .thumb_func
thread_arch_run_on_stack:
    mov     sp, r0
    mov     r0, r2
    blx     r1                      /* never returns */
    b       .

    .size thread_arch_run_on_stack, . - thread_arch_run_on_stack
