# Many timers: threads that end among 1,000 pending while console bytes
# stream in (none lost), then periodic timers under load: refused short
# periods, callbacks longer than their period, timers due at every tick, 300
# and 1,000 due together; the sleeping main thread wakes and prints while
# they run.
target_app(timer_load)
target_run(timer_load timer_load EXPECT expected.txt STATUS 0
           ARGS --until "timer_load: done\n" --timeout 10s --input-script ${CMAKE_CURRENT_LIST_DIR}/input.script)
