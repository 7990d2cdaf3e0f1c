# Sleeps and timed waits: accuracy, status, early wake-ups, a periodic loop,
# mutex timeouts, console reads with a timeout, the counter's wrap (516 s of simulated time), and a sleep
# in an interrupt handler, whose panic ends the run at a breakpoint.
target_app(sleep)
target_run(sleep sleep EXPECT expected.txt STATUS 101
           ARGS --timeout 600s --input-script ${CMAKE_CURRENT_LIST_DIR}/input.script)
