#!/usr/bin/env python3
"""Runs nrf52sim as a user would and checks what it did.

expect.py --status N [--stdin FILE] [--stdout TEXT] [--stdout-regex REGEX]
          [--stderr REGEX]... [--file PATH REGEX]... [--deterministic] -- COMMAND...

Standard input is FILE, or empty (never the terminal).

--stdout compares standard output exactly (escapes such as \\n allowed);
--stdout-regex, --stderr and --file search with a regular expression
(multi-line);
--deterministic runs the command twice and compares standard output and the
modelled figures of --stats.
"""
import argparse
import re
import subprocess
import sys


def run(command, stdin_path):
    with open(stdin_path or "/dev/null", "rb") as stdin:
        return subprocess.run(command, stdin=stdin, capture_output=True, timeout=60)


def stats_figures(stderr):
    keep = ("instructions:", "cycles:", "exceptions taken:", "time asleep:")
    return [line for line in stderr.splitlines() if line.startswith(keep)]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--status", type=int, required=True)
    parser.add_argument("--stdin")
    parser.add_argument("--stdout")
    parser.add_argument("--stdout-regex")
    parser.add_argument("--stderr", action="append", default=[])
    parser.add_argument("--file", nargs=2, action="append", default=[], metavar=("PATH", "REGEX"))
    parser.add_argument("--deterministic", action="store_true")
    parser.add_argument("command", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    command = args.command[1:] if args.command[:1] == ["--"] else args.command

    result = run(command, args.stdin)
    out = result.stdout.decode(errors="replace")
    err = result.stderr.decode(errors="replace")
    failures = []
    if result.returncode != args.status:
        failures.append(f"exit status {result.returncode}, wanted {args.status}")
    if args.stdout is not None:
        wanted = args.stdout.encode().decode("unicode_escape")
        if out != wanted:
            failures.append(f"standard output {out!r}, wanted {wanted!r}")
    if args.stdout_regex and not re.search(args.stdout_regex, out, re.MULTILINE):
        failures.append(f"standard output lacks /{args.stdout_regex}/")
    for pattern in args.stderr:
        if not re.search(pattern, err, re.MULTILINE):
            failures.append(f"standard error lacks /{pattern}/")
    for path, pattern in args.file:
        try:
            with open(path, errors="replace") as f:
                text = f.read()
        except OSError as e:
            failures.append(f"{path}: {e}")
            continue
        if not re.search(pattern, text, re.MULTILINE):
            failures.append(f"{path} lacks /{pattern}/")
    if args.deterministic:
        figures = stats_figures(err)
        if not figures:
            failures.append("no --stats figures on standard error")
        again = run(command, args.stdin)
        if again.stdout != result.stdout or stats_figures(again.stderr.decode(errors="replace")) != figures:
            failures.append("a second run differs")

    if failures:
        print("command:", " ".join(command))
        print("--- stdout ---\n" + out + "--- stderr ---\n" + err)
        for f in failures:
            print("FAIL:", f)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
