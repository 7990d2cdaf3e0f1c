# Periodic timers under load: refused short periods, callbacks longer than
# their period and hundreds due together; the sleeping main thread wakes.
target_app(timer_load)
target_run(timer_load timer_load EXPECT expected.txt STATUS 0 ARGS --until "timer_load: done\n" --timeout 10s)
