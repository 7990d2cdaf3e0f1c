# The threads application through OpenOCD, as on a real board: a breakpoint
# in flash (the FPB), a step, the kernel's threads from the tree's extension
# (OpenOCD knows nothing of them), a watchpoint (a DWT comparator).
set width 0
break checkpoint
continue
stepi
info registers pc
tarn threads
watch counter
continue
delete
detach
