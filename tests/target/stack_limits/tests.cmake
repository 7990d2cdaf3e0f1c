# The edges of a stack area: creation refused below the real minimum, an
# overflow in the switch's own save reported as the switched-out thread's,
# and the largest frames the build admits caught by the guard.
target_app(stack_limits)
target_run(stack_limits_create_sizes stack_limits EXPECT expected/create_sizes.txt STATUS 0
           STDIN input/create_sizes.txt)
target_run(stack_limits_switch_overflow stack_limits EXPECT expected/switch_overflow.txt STATUS 105
           STDIN input/switch_overflow.txt ARGS --on-bkpt continue)
target_run(stack_limits_frame_at_limit stack_limits EXPECT expected/frame_at_limit.txt STATUS 105
           STDIN input/frame_at_limit.txt ARGS --on-bkpt continue)
target_run(stack_limits_step_at_limit stack_limits EXPECT expected/step_at_limit.txt STATUS 105
           STDIN input/step_at_limit.txt ARGS --on-bkpt continue)
