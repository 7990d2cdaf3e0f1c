#!/usr/bin/env python3
"""`make run < /dev/null` in an application directory, as a user types it:
standard output must be exactly the board's console, and the status 0. Then
a dry run with another BUILD: the simulator there is brought up to date
before it runs.
Usage: check_make_run.py APPDIR EXPECTED BUILD"""
import subprocess
import sys

sys.path.insert(0, sys.path[0] + "/../target")
from check_output import matches  # noqa: E402

app, expected_file, build = sys.argv[1:4]
run = subprocess.run(["make", "run", f"BUILD={build}"], cwd=app, stdin=subprocess.DEVNULL,
                     capture_output=True, timeout=120)
actual = run.stdout.decode("utf-8", "replace")
expected = open(expected_file, encoding="utf-8").read()
if run.returncode != 0 or not actual.endswith("\n") or not matches(expected.splitlines(), actual.splitlines()):
    print(f"FAIL: status {run.returncode}, standard output {actual!r}")
    print(run.stderr.decode("utf-8", "replace"))
    sys.exit(1)

elsewhere = "/nonexistent/tarn-build"
dry = subprocess.run(["make", "-n", "run", f"BUILD={elsewhere}"], cwd=app, stdin=subprocess.DEVNULL,
                     capture_output=True, timeout=120, text=True)
# The nested make (its commands on standard error) runs even under -n.
lines = dry.stdout.splitlines()
builds = [i for i, line in enumerate(lines) if line.endswith(f" sim BUILD={elsewhere} >&2")]
runs = [i for i, line in enumerate(lines) if line.startswith(f"{elsewhere}/sim/nrf52sim ")]
if not builds or not runs or builds[0] > runs[0] or f"cmake --build {elsewhere} --target nrf52sim" not in dry.stderr:
    print(f"FAIL: make run BUILD={elsewhere} does not build, then run, that simulator:\n{dry.stdout}{dry.stderr}")
    sys.exit(1)
