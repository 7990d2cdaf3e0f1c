# The UART driver's set-up: no device 1, the fifteen rates, rejected rates.
target_app(uart_driver)
target_run(uart_driver uart_driver EXPECT expected.txt
           ARGS --input-script ${CMAKE_CURRENT_LIST_DIR}/input.txt)
