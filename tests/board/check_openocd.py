#!/usr/bin/env python3
"""The real-board path against the emulated board, with Debian's OpenOCD:
`make flash PROGRAMMER=emulated` programs hello-world into an erased chip
(its console then shows the banner, and the flash file boots alone), a mass
erase through the CTRL-AP leaves the flash erased, and a core the debugger
halts keeps simulated time still (DWT CYCCNT) until it is resumed; with
nobody connected the port changes nothing of a run; a core still stopped
when the debugger leaves ends the run.
Usage: check_openocd.py TREE SIMULATOR EXPECTED BLINKY_ELF"""
import re
import subprocess
import sys
import tempfile
from pathlib import Path

sys.path.insert(0, sys.path[0] + "/../target")
from check_output import matches  # noqa: E402

tree, sim, expected_file, blinky = sys.argv[1:5]
config = Path(tree) / "tools" / "board" / "openocd-emulated.cfg"
expected = open(expected_file, encoding="utf-8").read().splitlines()
failures = []


def check(ok, what, detail=""):
    print(("ok: " if ok else "FAIL: ") + what)
    if not ok:
        print(detail)
        failures.append(what)


def board(*args):
    """The emulated board with its debug port on a free port; returns it and the port."""
    proc = subprocess.Popen([sim, "--debug-port", "0", *args], stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, text=True, stdin=subprocess.DEVNULL)
    line = proc.stderr.readline()
    match = re.search(r"127\.0\.0\.1:(\d+)", line)
    if not match:
        proc.kill()
        raise SystemExit(f"FAIL: the board printed no port: {line}")
    return proc, match.group(1)


def openocd(port, commands):
    return subprocess.run(["openocd", "-c", f"set EMULATED_PORT {port}", "-f", str(config), "-c", "gdb_port disabled",
                           "-c", "tcl_port disabled", "-c", "telnet_port disabled", "-c", commands],
                          capture_output=True, text=True, timeout=120)


with tempfile.TemporaryDirectory() as tmp:
    flash = Path(tmp) / "flash.bin"
    run = subprocess.run(["make", "--no-print-directory", "-C", f"{tree}/examples/hello-world", "flash",
                          "PROGRAMMER=emulated", f"EMULATED_FLASH={flash}"],
                         capture_output=True, text=True, timeout=120, stdin=subprocess.DEVNULL)
    check(run.returncode == 0 and matches(expected, run.stdout.splitlines()),
          "make flash PROGRAMMER=emulated programs an erased chip, which then boots the image",
          f"status {run.returncode}\n{run.stdout}{run.stderr}")
    again = subprocess.run([sim, "--flash-file", str(flash)], capture_output=True, text=True, timeout=60)
    check(again.returncode == 0 and matches(expected, again.stdout.splitlines()),
          "the programmed flash file boots by itself", f"{again.stdout}{again.stderr}")

    proc, port = board("--flash-file", str(flash))
    # Erase once the greeting is out and the core sleeps: an erase under the
    # running image locks the core up, and a loaded machine let OpenOCD in
    # that early.
    for line in proc.stdout:
        if line.rstrip("\n") == expected[-1]:
            break
    result = openocd(port, "init; nrf52.dap apreg 1 0x04 1; echo [nrf52.dap apreg 1 0x08]; shutdown")
    out, err = proc.communicate(timeout=60)
    data = flash.read_bytes()
    check(result.returncode == 0 and proc.returncode == 0 and data[:0x80000] == b"\xff" * 0x80000,
          "ERASEALL through the CTRL-AP erases the whole flash",
          f"{result.stderr}\nboard: {proc.returncode} {err}")

# Nobody connected: the run is the run without a debug port, instruction
# for instruction.
def stats(*args):
    run = subprocess.run([sim, "--stats", "--timeout", "3s", *args, blinky], capture_output=True, text=True,
                         timeout=60)
    return run.stdout, [line for line in run.stderr.splitlines() if line.startswith(("instructions:", "cycles:",
                                                                                    "exceptions", "time asleep"))]


plain, with_port = stats(), stats("--debug-port", "0")
check(plain == with_port and plain[1], "an unconnected debug port leaves the run as it was", f"{plain}\n{with_port}")

proc, port = board(blinky)
result = openocd(port, "init; mww 0xE0001000 1; sleep 100; halt; "
                       "echo \"A [read_memory 0xE0001004 32 1]\"; sleep 300; "
                       "echo \"B [read_memory 0xE0001004 32 1]\"; resume; sleep 300; halt; "
                       "echo \"C [read_memory 0xE0001004 32 1]\"; resume; shutdown")
proc.kill()
proc.communicate()
counts = {k: int(v, 16) for k, v in re.findall(r"^([ABC]) (0x[0-9a-f]+)$", result.stdout + result.stderr, re.M)}
# (The 32-bit count may wrap while the core runs, so "on" is only "moved".)
check(len(counts) == 3 and counts["A"] == counts["B"] != 0 and counts["C"] != counts["B"],
      "a halted core's time stands still; resumed, it runs on", f"{counts}\n{result.stderr}")

# Erased under a running image, the core locks up at its next interrupt (the
# vector table is gone; OpenOCD may halt it if it sees the lockup). Once the
# debugger has left, a board nobody types to ends its run with the stop's
# status rather than wait for another session.
proc, port = board(blinky)
openocd(port, "init; nrf52.dap apreg 1 0x04 1; shutdown")
try:
    out, err = proc.communicate(timeout=60)
except subprocess.TimeoutExpired:
    proc.kill()
    out, err = proc.communicate()
check(proc.returncode in (101, 102), "a core stopped when the debugger left ends the run (status 102, or 101 halted)",
      f"board: {proc.returncode} {err}")

sys.exit(1 if failures else 0)
