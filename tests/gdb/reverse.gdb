# Reverse execution: the counter is found corrupted after corrupt_counter
# returns; a watchpoint and reverse-continue find the store that did it,
# and once more the store before. reverse-stepi then stepi come back to the
# same registers; reverse-finish, reverse-next and reverse-step go back
# through the calls.
set width 0
define current-instruction
  python print("current instruction:", gdb.selected_frame().architecture().disassemble(int(gdb.parse_and_eval("$pc")))[0]["asm"].split()[0])
end
define registers-now
  python
import gdb
names = ["r0", "r1", "r2", "r3", "r4", "r5", "r6", "r7", "r8", "r9", "r10", "r11", "r12", "sp", "lr", "pc", "xpsr"]
gdb.set_convenience_variable("regs", ",".join(str(int(gdb.parse_and_eval("$" + r))) for r in names))
  end
end
break corrupt_counter
continue
finish
delete
printf "counter is %#x\n", counter
watch counter
reverse-continue
current-instruction
bt 1
reverse-continue
current-instruction
registers-now
set $before = $regs
reverse-stepi
stepi
registers-now
python print("registers after reverse-stepi, stepi:", "the same" if str(gdb.convenience_variable("before")) == str(gdb.convenience_variable("regs")) else "different")
delete
reverse-finish
reverse-next
reverse-step
bt 1
# Forward again to the end: the run goes on as it first did, and the
# console shows each line once.
delete
continue
