# Timed waits with the timer module: running out, ended first, timeouts of
# 0 and too long, and the lock owner dropping back after a timeout.
target_app(timeouts)
target_run(timeouts timeouts EXPECT expected.txt STATUS 0 ARGS --until "timeouts: done\n")
