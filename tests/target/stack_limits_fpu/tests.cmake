# The stack_limits cases whose figures the hard-float build changes: the
# minimum area, the frame limit, and the FP exception frame as the deepest
# write (frame_at_limit's output is the default build's).
target_app(stack_limits_fpu)
target_run(stack_limits_fpu_create_sizes stack_limits_fpu EXPECT expected/create_sizes.txt STATUS 0
           STDIN input/create_sizes.txt)
target_run(stack_limits_fpu_frame_at_limit stack_limits_fpu
           EXPECT ../stack_limits/expected/frame_at_limit.txt STATUS 105
           STDIN ../stack_limits/input/frame_at_limit.txt ARGS --on-bkpt continue)
target_run(stack_limits_fpu_step_at_limit stack_limits_fpu EXPECT expected/step_at_limit.txt
           STATUS 105 STDIN input/step_at_limit.txt ARGS --on-bkpt continue)
