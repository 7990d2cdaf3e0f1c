# Threads on the real port: registers across a preemption, first context and
# first run, thread end and identifier reuse, creation and preemption, yield
# rotation, stack-test pattern, stack-area arithmetic and the 33rd thread.
target_app(threads)
target_run(threads threads EXPECT expected.txt STATUS 0
           ARGS --input-script ${CMAKE_CURRENT_LIST_DIR}/input.script)
