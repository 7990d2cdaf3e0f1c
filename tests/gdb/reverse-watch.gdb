# reverse-continue over a watched variable stops at each store of the
# forward run, newest first, showing the value before it, as GDB's own
# record and replay does; reverse-stepi stays in the storing thread. With
# @FORWARD@ forward stops, then @BACK@ reverse ones.
set width 0
watch @VARIABLE@
python
import gdb

def value():
    return int(gdb.parse_and_eval("@VARIABLE@"))

forward = [0]
for _ in range(@FORWARD@):
    gdb.execute("continue")
    forward.append(value())
back = []
for _ in range(@BACK@):
    gdb.execute("reverse-continue")
    back.append(value())
    thread = gdb.selected_thread().num
    gdb.execute("reverse-stepi", to_string=True)
    gdb.execute("stepi", to_string=True)
    if gdb.selected_thread().num != thread:
        print("reverse-stepi, stepi: another thread")
print("forward stores:", forward[1:], "reverse-continue:", back)
expected = forward[-2::-1][:@BACK@]
print("reverse-continue:", "each store newest first" if back == expected else f"expected {expected}")
end
delete
kill
