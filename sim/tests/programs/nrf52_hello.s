@ An application at 0x1F000: LEDs dark, then LED1 lit, "hello" on the
@ console, then asleep for good (the board is idle).
    .include "nrf52.inc"
    .section .vectors, "a"
    .word _stack_top
    .word reset
    .text
    .thumb_func
reset:
    ldr r0, =P0
    ldr r1, =(0xF << 17)
    str r1, [r0, #P0_DIRSET]
    str r1, [r0, #P0_OUTSET]
    ldr r1, =(1 << 17)
    str r1, [r0, #P0_OUTCLR]
    uart_init
    ldr r4, =text
2:  ldrb r0, [r4], #1
    cbz r0, 3f
    bl putc
    b 2b
3:  wfi
    b 3b
    define_putc

    .section .rodata
text: .asciz "hello\n"
