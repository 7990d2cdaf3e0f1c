#!/usr/bin/env python3
"""`make run` ends as the run did: success for the ends a user means (the
board idle with the input used up, System OFF, the --until text, the
--timeout asked for), failure with the simulator's status for the rest (a
panic, the --until text never seen, an option missing its value).
Usage: check_run_status.py TREE BUILD"""
import re
import subprocess
import sys

tree, build = sys.argv[1:3]

# (application, SIM_ARGS, the simulator's status make reports or None for
# success, text standard error must show)
CASES = [
    ("examples/hello-world", "", None, "idle"),
    ("examples/fpu", "", None, "System OFF"),
    ("examples/hello-world", "--timeout 1ms", None, "time limit reached"),
    ("examples/hello-world", "--power-cut 1ms", None, "power"),
    ("examples/hello-world", "--until World --timeout 1s", None, "printed the --until text"),
    ("examples/hello-world", "--until Nowhere", 108, "never printed the --until text"),
    # The limit ends the run before the text: the text was never seen.
    ("examples/hello-world", "--until Nowhere --timeout 1ms", 104, "time limit reached"),
    ("tests/target/stack_overflow", "", 101, "breakpoint"),
    ("examples/hello-world", "--timeout", 107, "--timeout is missing its value"),
]

failed = False
for app, sim_args, status, shown in CASES:
    run = subprocess.run(["make", "run", f"BUILD={build}", f"SIM_ARGS={sim_args}"], cwd=f"{tree}/{app}",
                         stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=120)
    errors = re.findall(r"\] Error (\d+)$", run.stderr, re.MULTILINE)
    got = int(errors[0]) if errors else None
    ok = (run.returncode == 0) == (status is None) and got == status and shown in run.stderr
    if not ok:
        failed = True
        print(f"FAIL: {app} SIM_ARGS={sim_args!r}: make status {run.returncode}, simulator's status {got} "
              f"(expected {status}), standard error:\n{run.stderr}")
sys.exit(1 if failed else 0)
