/*
 * A receive hook on the console UART: each byte the emulated board's input
 * sends calls the application's handler inside isr_uart0, so a test can act
 * in a real UART0 interrupt at a moment it chooses.
 */
#ifndef UART_PROBE_H
#define UART_PROBE_H

/* Runs in isr_uart0, once per received byte. */
typedef void (*uart_probe_handler_t)(void);

/*
 * Replaces the console's receive callback (standard input then gets no
 * more bytes) with one that calls `handler` for each byte.
 */
void uart_probe_install(uart_probe_handler_t handler);

/* Waits in a busy loop, interrupts enabled, until one more byte has arrived. */
void uart_probe_wait(void);

#endif /* UART_PROBE_H */
