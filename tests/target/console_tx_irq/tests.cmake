# Console output by interrupt (module uart_tx_irq): every byte in order
# through the C library's buffering, polled where no thread may sleep,
# writers taking turns, and the idle thread asleep while a line goes out.
target_app(console_tx_irq)
target_run(console_tx_irq console_tx_irq EXPECT expected.txt)
