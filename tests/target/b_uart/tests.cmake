# The UART driver's set-up: no device 1, the fifteen rates, rejected rates.
target_app(b_uart)
target_run(b_uart b_uart EXPECT expected.txt
           ARGS --input-script ${CMAKE_CURRENT_LIST_DIR}/input.txt)
