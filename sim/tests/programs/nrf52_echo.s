@ An application at 0x1F000 that echoes every received byte from the UART0
@ interrupt and sleeps in between.
    .include "nrf52.inc"
    .section .vectors, "a"
    .word _stack_top
    .word reset
    .rept 16
    .word default_handler
    .endr
    .word uart0_handler     @ IRQ 2 (entry 18)
    .text
    .thumb_func
reset:
    uart_init
    movs r0, #(1 << 2)      @ RXDRDY
    str r0, [r1, #UART_INTENSET]
    movs r0, #1
    str r0, [r1, #UART_STARTRX]
    ldr r1, =NVIC_ISER0
    movs r0, #(1 << UART0_IRQ)
    str r0, [r1]
2:  wfi
    b 2b

    .thumb_func
uart0_handler:
    push {lr}
    ldr r1, =UART0
    movs r0, #0
    str r0, [r1, #UART_RXDRDY]
    ldr r0, [r1, #UART_RXD]
    bl putc
    pop {pc}

    .thumb_func
default_handler:
    b default_handler
    define_putc
