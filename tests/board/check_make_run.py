#!/usr/bin/env python3
"""`make run < /dev/null` in an application directory, as a user types it:
standard output must be exactly the board's console, and the status 0.
Usage: check_make_run.py APPDIR EXPECTED"""
import subprocess
import sys

sys.path.insert(0, sys.path[0] + "/../target")
from check_output import matches  # noqa: E402

app, expected_file = sys.argv[1:3]
run = subprocess.run(["make", "run"], cwd=app, stdin=subprocess.DEVNULL, capture_output=True, timeout=120)
actual = run.stdout.decode("utf-8", "replace")
expected = open(expected_file, encoding="utf-8").read()
if run.returncode != 0 or not actual.endswith("\n") or not matches(expected.splitlines(), actual.splitlines()):
    print(f"FAIL: status {run.returncode}, standard output {actual!r}")
    print(run.stderr.decode("utf-8", "replace"))
    sys.exit(1)
