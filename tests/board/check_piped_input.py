#!/usr/bin/env python3
"""Every example under `make run` with its input piped in (and, for one,
given with --input FILE): the bytes reach the application however it reads
the console, and the run ends well. An example missing from the table fails,
so a new one is checked too.
Usage: check_piped_input.py TREE BUILD"""
import os
import subprocess
import sys
import tempfile

tree, build = sys.argv[1:3]

# example: (input, SIM_ARGS, text its console must show). Examples that do
# not read the console only have to end well with input waiting.
CASES = {
    "hello-world": (b"ignored\n", "", ["Hello World!\n"]),
    "fpu": (b"ignored\n", "", ["the same bits as computed alone\n"]),
    "blinky": (b"ignored\n", "--timeout 2s", ["uptime 1.000\n"]),
    "watchdog": (b"ignored\n", "", ["last reset: watchdog\n"]),
    "dimmer": (b"ignored\n", "--timeout 1s --press 1@500ms", ["brightness 25%\n"]),
    # The shell over the ADC and the die sensor.
    "battery": (b"battery\ntemp\n", "--analog AIN0=1.2", ["AIN0 1200 mV, VDD 3000 mV\n", "die 25.00 degC\n"]),
    # Read with the C library's stdio. All of it comes while the banner goes
    # out, before the first read: it fits the receive buffer, which drops
    # what is beyond (UART_STDIO_RX_BUFSIZE).
    "echo": (b"hello\nworld\n" + bytes(range(33, 80)) + b"\n", "",
             ["hello\nworld\n" + bytes(range(33, 80)).decode() + "\n"]),
    # Its own UART callback, set in main: the bytes sent before it took the
    # UART over are handed to it.
    "pipeline": (b"hello\nworld\n", "", ["client: HELLO\n", "client: WORLD\n"]),
    # Read raw by the line editor; the timer service keeps the board awake.
    "shell": (b"echo one two\necho three\n", "--timeout 2s", ["> echo one two\none two\n", "> echo three\nthree\n"]),
    # The sensor on the I2C bus its Makefile attaches, reading SIM_ARGS' values.
    "sensor": (b"temp\n", "--timeout 1s --temperature 23.5 --humidity 41",
               ["> temp\ntemperature 23.50 C, humidity 41.00 %RH\n"]),
    # The NOR flash its Makefile attaches; it switches the chip off when done.
    "nor": (b"ignored\n", "", ["record read back: same\n", "after the erase: 600 of 600 bytes read 0xff\n"]),
    # The shell over the store, on a fresh (erased) flash each run.
    "storage": (b"set k v\nget k\n", "", ["boot count 1\n", "> get k\nv\n"]),
    # The radio's examples alone on the air: the timer service keeps them awake.
    "beacon": (b"ignored\n", "--timeout 1s", ["advertising every 100 ms\n"]),
    "scanner": (b"ignored\n", "--timeout 1s", ["scanner: active scanning\n"]),
}


def run(example, data, sim_args):
    return subprocess.run(["make", "run", f"BUILD={build}", f"SIM_ARGS={sim_args}"], cwd=f"{tree}/examples/{example}",
                          input=data, capture_output=True, timeout=120)


failed = []
examples = sorted(e for e in os.listdir(f"{tree}/examples") if os.path.exists(f"{tree}/examples/{e}/Makefile"))
for example in examples:
    if example not in CASES:
        failed.append(f"{example}: not in this test's table")
        continue
    data, sim_args, shown = CASES[example]
    result = run(example, data, sim_args)
    out = result.stdout.decode("utf-8", "replace")
    if result.returncode != 0 or any(text not in out for text in shown):
        failed.append(f"{example}: status {result.returncode}, console {out!r}\n"
                      f"{result.stderr.decode('utf-8', 'replace')}")

with tempfile.NamedTemporaryFile(suffix=".txt") as script:
    script.write(b"from a file\n")
    script.flush()
    result = run("pipeline", b"", f"--input {script.name}")
    if result.returncode != 0 or b"client: FROM A FILE\n" not in result.stdout:
        failed.append(f"pipeline --input: status {result.returncode}, console {result.stdout!r}")

for failure in failed:
    print("FAIL:", failure)
sys.exit(1 if failed else 0)
