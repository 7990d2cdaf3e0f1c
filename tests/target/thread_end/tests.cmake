# Threads that end with partners waiting on them, locks held and timers set
# in their stacks: each ends with a defined result or a panic naming it.
target_app(thread_end)
target_run(thread_end_partners thread_end EXPECT expected/partners.txt STATUS 0 STDIN input/partners.txt
           ARGS --until "thread_end: done\n")
target_run(thread_end_pi_lock_held thread_end EXPECT expected/pi_lock_held.txt STATUS 101
           STDIN input/pi_lock_held.txt STDERR "BKPT #0x00")
