#!/usr/bin/env python3
"""`make debug` as a user works it: GDB opens with the first stage's symbols,
the board's console answers on its pseudo-terminal (not on GDB's terminal),
and Ctrl-C (SIGINT to the terminal's foreground processes) interrupts the
board and returns to GDB, which goes on with its next command. SIM_ARGS, one
option or several, reach the simulator.
Usage: check_make_debug.py APPDIR GDB [BOARD [SIM_ARGS]]"""
import os
import signal
import subprocess
import sys
import time

app, gdb = sys.argv[1:3]
board = sys.argv[3] if len(sys.argv) > 3 else "nrf52dk"
sim_args = sys.argv[4] if len(sys.argv) > 4 else ""
console = os.path.join(app, "bin", board, "console")
commands = ["continue", "print 6 * 7", "info threads"]
gdb_command = gdb + " -batch -nx " + " ".join(f"-ex '{c}'" for c in commands)
failures = []

# Its own process group, as a shell gives a foreground job.
debug = subprocess.Popen(["make", "--no-print-directory", "debug", f"BOARD={board}", f"GDB={gdb_command}",
                          f"SIM_ARGS={sim_args}"], cwd=app,
                         stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                         text=True, start_new_session=True)
deadline = time.monotonic() + 60
while not os.path.islink(console) and time.monotonic() < deadline and debug.poll() is None:
    time.sleep(0.1)
reply = b""
try:
    fd = os.open(console, os.O_RDWR | os.O_NOCTTY)
    os.write(fd, b"ping\n")
    while b"ping" not in reply.split(b"type a line", 1)[-1] and time.monotonic() < deadline:
        time.sleep(0.1)
        try:
            reply += os.read(fd, 4096)
        except BlockingIOError:
            pass
    os.close(fd)
except OSError as error:
    failures.append(f"console pseudo-terminal: {error}")
if b"ping" not in reply.split(b"type a line", 1)[-1]:
    failures.append(f"the console did not echo the line typed on its pseudo-terminal: {reply!r}")

os.killpg(debug.pid, signal.SIGINT)
try:
    output, _ = debug.communicate(timeout=60)
except subprocess.TimeoutExpired:
    os.killpg(debug.pid, signal.SIGKILL)
    output, _ = debug.communicate()
    failures.append("make debug did not end after GDB's commands")

expected = ["first_stage_reset", "received signal SIGINT", "= 42", 'Thread 2 "main"']
if "--leds" in sim_args.split():
    expected.append("leds: LED1 dark")
for pattern in expected:
    if pattern not in output:
        failures.append(f"GDB output lacks {pattern!r}")
if os.path.lexists(console):
    failures.append(f"{console} is left behind")
if failures:
    print(output)
    for failure in failures:
        print("FAIL: " + failure)
    sys.exit(1)
print(output)
