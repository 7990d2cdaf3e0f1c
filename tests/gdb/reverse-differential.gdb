# Reverse execution against the forward run: from @START@, @STEPS@ steps
# forward recording every state (registers, the thread, the stack's top),
# all of them back one reverse-stepi at a time, and forward again: each
# state must be the forward run's. Then, where @WATCH@ is given, @STORES@
# continues over it with a @KIND@ watchpoint and reverse-continues back:
# each stops on the access of the forward run, newest first, and a store
# shows the value before it.
set width 0
break @START@
continue
delete
python
import gdb

REGISTERS = ["r0", "r1", "r2", "r3", "r4", "r5", "r6", "r7", "r8", "r9", "r10", "r11", "r12",
             "sp", "lr", "pc", "xpsr"]
failures = []

def state():
    frame = gdb.selected_frame()
    values = {name: int(frame.read_register(name)) & 0xffffffff for name in REGISTERS}
    values["thread"] = gdb.selected_thread().num
    try:
        values["stack"] = bytes(gdb.selected_inferior().read_memory(values["sp"], 32)).hex()
    except gdb.MemoryError:  # the stack is empty, at the end of RAM
        values["stack"] = ""
    return values

def compare(what, step, expected):
    actual = state()
    if actual != expected and len(failures) < 5:
        wrong = ", ".join(f"{k} {actual[k]:#x} not {expected[k]:#x}" if isinstance(expected[k], int)
                          else f"{k} {actual[k]} not {expected[k]}" for k in expected if actual[k] != expected[k])
        failures.append(f"{what} at step {step}: {wrong}")

forward = [state()]
for _ in range(@STEPS@):
    gdb.execute("stepi", to_string=True)
    forward.append(state())
for step in range(@STEPS@ - 1, -1, -1):
    gdb.execute("reverse-stepi", to_string=True)
    compare("back", step, forward[step])
for step in range(1, @STEPS@ + 1):
    gdb.execute("stepi", to_string=True)
    compare("forward again", step, forward[step])
print(f"steps: {@STEPS@} back and forward again, {'the same' if not failures else 'different'}")

watch = """@WATCH@"""
def watched():
    value = gdb.parse_and_eval(watch)
    return bytes(gdb.selected_inferior().read_memory(value.address, value.type.sizeof)).hex()

if watch:
    gdb.execute(f"@KIND@ -location {watch}", to_string=True)
    stops = []
    gdb.events.stop.connect(stops.append)
    stores = []
    for _ in range(@STORES@):
        stops.clear()
        gdb.execute("continue", to_string=True)
        if not stops or not isinstance(stops[-1], gdb.BreakpointEvent):
            failures.append(f"the program ended after {len(stores)} stores: fewer stores make a session")
            break
        stores.append((watched(), int(gdb.parse_and_eval("$pc"))))
    for k in range(len(stores) - 1 if not failures else 0, 0, -1):
        gdb.execute("reverse-continue", to_string=True)
        pc = int(gdb.parse_and_eval("$pc"))
        after = pc + gdb.selected_frame().architecture().disassemble(pc)[0]["length"]
        # Going back over a read leaves the value as the forward stop saw it.
        value = watched() if "@KIND@" == "watch" else stores[k - 1][0]
        if (value, after) != (stores[k - 1][0], stores[k][1]):
            failures.append(f"reverse-continue {len(stores) - k}: {value} at pc {pc:#x}, the forward run "
                            f"stored over {stores[k - 1][0]} at the instruction before {stores[k][1]:#x}")
            break
    print(f"stores: {len(stores)} forward, {len(stores) - 1} back, {'as the forward run' if not failures else 'different'}")
for failure in failures:
    print("DIFFERENCE:", failure)
end
kill
