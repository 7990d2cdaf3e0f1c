# Semaphore, condition variable and event flags: limits, wake-up order,
# wake-ups from the UART0 handler and refused calls.
target_app(waits)
target_run(waits waits EXPECT expected.txt STATUS 0
           ARGS --input-script ${CMAKE_CURRENT_LIST_DIR}/input.script)
