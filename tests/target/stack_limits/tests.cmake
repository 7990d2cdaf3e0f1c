# The edges of a stack area: creation refused below the real minimum, and an
# overflow in the switch's own save reported as the switched-out thread's.
target_app(stack_limits)
target_run(stack_limits_create_sizes stack_limits EXPECT expected/create_sizes.txt STATUS 0
           STDIN input/create_sizes.txt)
target_run(stack_limits_switch_overflow stack_limits EXPECT expected/switch_overflow.txt STATUS 105
           STDIN input/switch_overflow.txt ARGS --on-bkpt continue)
