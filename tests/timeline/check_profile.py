#!/usr/bin/env python3
"""--profile on hello-world: collapsed stacks ("a;b;c cycles"), whose
cycles add up to every cycle of the run (--stats), with the greeting's
printf inside main inside the main thread's entry function.
Usage: check_profile.py SIM FIRST_STAGE HELLO_ELF"""
import re
import subprocess
import sys
import tempfile
from pathlib import Path

sim, first_stage, hello = sys.argv[1:4]
with tempfile.TemporaryDirectory() as tmp:
    path = Path(tmp) / "run.folded"
    run = subprocess.run([sim, "--first-stage", first_stage, "--stats", "--profile", str(path), hello],
                         stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=120)
    lines = path.read_text().splitlines()
failures = []
stacks = {}
for line in lines:
    match = re.fullmatch(r"([^;]+(?:;[^;]+)*) (\d+)", line)
    if not match:
        failures.append(f"not a collapsed stack: {line!r}")
        continue
    stacks[match.group(1)] = int(match.group(2))
cycles = int(re.search(r"^cycles: +(\d+)", run.stderr, re.MULTILINE).group(1))
if sum(stacks.values()) != cycles:
    failures.append(f"the stacks hold {sum(stacks.values())} cycles, the run took {cycles}")
if not any(s.startswith("main_trampoline;main;printf") for s in stacks):
    failures.append("no main_trampoline;main;printf stack")
for failure in failures:
    print("FAIL:", failure)
sys.exit(1 if failures else 0)
