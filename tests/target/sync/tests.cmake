# Mutex and interrupts: wake-up order, unlocks in the UART0 handler with
# more, equally and less urgent waiters, a switch held back by nested
# critical sections, and isr_uart0 entered without a received byte.
target_app(sync)
target_run(sync sync EXPECT expected.txt STATUS 0
           ARGS --input-script ${CMAKE_CURRENT_LIST_DIR}/input.script)
