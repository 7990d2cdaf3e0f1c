#!/usr/bin/env python3
"""--profile on hello-world: collapsed stacks ("a;b;c cycles"), whose
cycles add up to every cycle of the run (--stats), with the greeting's
printf inside main inside the main thread's entry function. On blinky,
which sleeps nearly all the time, the time asleep goes to the code that
slept: the interrupt handlers that wake it hold no more than the cycles
the core was awake.
Usage: check_profile.py SIM FIRST_STAGE HELLO_ELF BLINKY_ELF"""
import re
import subprocess
import sys
import tempfile
from pathlib import Path

sim, first_stage, hello, blinky = sys.argv[1:5]
failures = []


def profile(elf, *options):
    """The run's stacks and its --stats figures (cycles, cycles asleep)."""
    with tempfile.TemporaryDirectory() as tmp:
        path = Path(tmp) / "run.folded"
        run = subprocess.run([sim, "--first-stage", first_stage, "--stats", "--profile", str(path), *options, elf],
                             stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=120)
        lines = path.read_text().splitlines()
    stacks = {}
    for line in lines:
        match = re.fullmatch(r"([^;]+(?:;[^;]+)*) (\d+)", line)
        if not match:
            failures.append(f"not a collapsed stack: {line!r}")
            continue
        stacks[match.group(1)] = int(match.group(2))
    cycles = int(re.search(r"^cycles: +(\d+)", run.stderr, re.MULTILINE).group(1))
    asleep = int(re.search(r"^time asleep: +(\d+)", run.stderr, re.MULTILINE).group(1))
    if sum(stacks.values()) != cycles:
        failures.append(f"{elf}: the stacks hold {sum(stacks.values())} cycles, the run took {cycles}")
    return stacks, cycles, asleep


stacks, _, _ = profile(hello)
if not any(s.startswith("main_trampoline;main;printf") for s in stacks):
    failures.append("no main_trampoline;main;printf stack")
stacks, cycles, asleep = profile(blinky, "--timeout", "2s")
in_handlers = sum(n for s, n in stacks.items() if s.startswith("["))
if in_handlers > cycles - asleep:
    failures.append(f"blinky: the handlers hold {in_handlers} cycles, the core was awake for {cycles - asleep}")
for failure in failures:
    print("FAIL:", failure)
sys.exit(1 if failures else 0)
