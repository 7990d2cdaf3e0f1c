# Every kernel thread as a GDB thread, in every state a backtrace meets: each
# backtrace ends at the thread's entry function. Then a switched-out thread's
# registers, as the server gives them and as the extension reads them from
# memory (the real board's way), must agree.
set width 0
break checkpoint
continue
info threads
thread apply all bt
thread 4
frame
python
native = {r: int(gdb.selected_frame().read_register(r)) for r in
          ["r0", "r1", "r2", "r3", "r4", "r5", "r6", "r7", "r8", "r9", "r10", "r11", "r12", "sp", "lr", "pc"]}
end
thread 2
set tarn-gdb-threads off
tarn threads
tarn thread 4
python
loaded = {r: int(gdb.selected_frame().read_register(r)) for r in native}
print("registers from memory", "agree" if loaded == native else f"differ: {loaded} != {native}")
end
bt
tarn thread restore
# An ended thread: its entry function has returned into sched_task_exit.
delete
break sched_task_exit
continue
bt
