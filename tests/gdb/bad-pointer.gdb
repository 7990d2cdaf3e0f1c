# A fault three calls deep: note the registers on the faulting load, run into
# the hard-fault breakpoint, recover the frame with the commands the report
# printed, and compare.
break read_register
continue
set $fault_r4 = $r4
set $fault_r5 = $r5
set $fault_r6 = $r6
set $fault_r7 = $r7
set $fault_r8 = $r8
set $fault_r9 = $r9
set $fault_r10 = $r10
set $fault_r11 = $r11
set $fault_sp = $sp
delete
continue
python
console = open("@CONSOLE@").read()
commands = console.split("In GDB:\n", 1)[1].splitlines()[:3] if "In GDB:\n" in console else []
print("recovery commands:", commands)
for command in commands:
    gdb.execute(command.strip())
end
info registers
if $r4 == $fault_r4 && $r5 == $fault_r5 && $r6 == $fault_r6 && $r7 == $fault_r7 && $r8 == $fault_r8 && $r9 == $fault_r9 && $r10 == $fault_r10 && $r11 == $fault_r11 && $sp == $fault_sp
  echo registers as before the fault\n
else
  printf "registers differ: sp %#x, before the fault %#x\n", $sp, $fault_sp
end
