# GDB's thread numbers are the kernel's thread ids: from reset to a stop in
# thread 3, whose lower neighbours GDB has not seen yet; in slot 3 again
# once its first thread ended and another took the slot, with thread 4
# first seen at the stop in it; and while no thread runs after main ended.
set width 0
break first
continue
info threads
delete
break third
continue
info threads
delete
break sched_run if sched_active_thread == 0 && sched_active_pid == 2
continue
info threads
