# Timers: equal deadlines, callbacks changing timers, past deadlines,
# periodic drift, bad arguments, a timer set in the UART0 handler. The run
# ends in System OFF.
target_app(timers)
target_run(timers timers EXPECT expected.txt STATUS 105
           ARGS --input-script ${CMAKE_CURRENT_LIST_DIR}/input.script)
