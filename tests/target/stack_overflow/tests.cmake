# A thread that overflows its stack, caught by the MPU guard: the report
# names it, and the thread whose area lies just below keeps all of it.
target_app(stack_overflow)
target_run(stack_overflow stack_overflow EXPECT expected.txt STATUS 105 ARGS --on-bkpt continue)
