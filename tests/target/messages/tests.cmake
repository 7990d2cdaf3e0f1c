# Messages: hand-over, waiting senders and their order, the queue, calls
# with a reply, sends from the UART0 handler and refused calls.
target_app(messages)
target_run(messages messages EXPECT expected.txt STATUS 0
           ARGS --input-script ${CMAKE_CURRENT_LIST_DIR}/input.script)
