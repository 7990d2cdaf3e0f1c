# Write, read and access watchpoints on the counter, and one on two of its
# bytes: each stops right after the instruction that made the access.
set width 0
define previous-instruction
  python
pc = int(gdb.parse_and_eval("$pc"))
arch = gdb.selected_frame().architecture()
for back in (2, 4):
    insn = arch.disassemble(pc - back)[0]
    if insn["addr"] + insn["length"] == pc:
        print("previous instruction:", insn["asm"].split()[0])
        break
  end
end
break checkpoint
continue
watch counter
continue
previous-instruction
delete
rwatch counter
continue
previous-instruction
delete
awatch counter
continue
previous-instruction
delete
watch *(short *)((char *)&counter + 2)
continue
previous-instruction
bt
