#!/usr/bin/env python3
"""Runs an application on the emulated board and compares its whole console
output with an expected file, and its exit status with the expected one.

In the expected file a line is literal text, except for the placeholders
{hex} (hexadecimal digits, with or without 0x), {dec} (a decimal number),
{version} (the build's version text) and {any} (anything), and the board's
names and figures that its metadata gives ({board}, {ram_end}); a line that starts with "re:"
is a regular expression for the whole line. The board's figures stand in
the standard error patterns too.
"""
import argparse
import difflib
import re
import subprocess
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "tools"))
import board_metadata  # noqa: E402

BOARD_FIGURES = ("board", "ram_end")

PLACEHOLDERS = {
    "{hex}": r"(?:0x)?[0-9a-fA-F]+",
    "{dec}": r"-?[0-9]+",
    "{version}": r"[0-9A-Za-z._+-]+",
    "{any}": r".*",
}
EXPLANATION = "nrf52sim: why the firmware stopped:\n"
TOKEN = re.compile("|".join(re.escape(p) for p in PLACEHOLDERS))


def line_pattern(expected):
    if expected.startswith("re:"):
        return re.compile(expected[3:])
    parts, pos = [], 0
    for m in TOKEN.finditer(expected):
        parts.append(re.escape(expected[pos:m.start()]))
        parts.append(PLACEHOLDERS[m.group(0)])
        pos = m.end()
    parts.append(re.escape(expected[pos:]))
    return re.compile("".join(parts))


def matches(expected_lines, actual_lines):
    if len(expected_lines) != len(actual_lines):
        return False
    return all(line_pattern(e).fullmatch(a) for e, a in zip(expected_lines, actual_lines))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--sim", required=True)
    ap.add_argument("--board", default=board_metadata.DEFAULT_BOARD,
                    help="the board the image is built for (boards/BOARD/metadata.txt), the simulator's machine")
    ap.add_argument("--elf", required=True)
    ap.add_argument("--expect", required=True, help="file with the expected console output")
    ap.add_argument("--status", type=int, default=0, help="expected exit status")
    ap.add_argument("--stdin", help="file fed to the simulator's standard input")
    ap.add_argument("--stderr-pattern", action="append", default=[],
                    help="regular expression that must match somewhere in the simulator's standard error")
    ap.add_argument("--explanation", help="file with the expected explanation of the halt: the simulator's "
                    "standard error from its 'why the firmware stopped' line on, in the same form")
    ap.add_argument("sim_args", nargs="*", help="further simulator options (after --)")
    args = ap.parse_args()
    board = board_metadata.load(args.board)

    def with_figures(text):
        for key in BOARD_FIGURES:
            text = text.replace("{" + key + "}", board[key])
        return text

    # 20 s of simulated time unless the test gives its own limit.
    limit = [] if "--timeout" in args.sim_args else ["--timeout", "20s"]
    command = [args.sim, "--machine", args.board, *limit, *args.sim_args, args.elf]
    stdin = open(args.stdin, "rb") if args.stdin else subprocess.DEVNULL
    try:
        run = subprocess.run(command, stdin=stdin, capture_output=True, timeout=120)
    except subprocess.TimeoutExpired:
        print(f"FAIL: {' '.join(command)} did not end within 120 s of host time")
        return 1
    actual = run.stdout.decode("utf-8", "replace")
    with open(args.expect, encoding="utf-8") as f:
        expected = with_figures(f.read())

    ok = True
    if not actual.endswith("\n") and actual:
        print("FAIL: the output does not end with a line feed")
        ok = False
    if "\r" in actual:
        print("FAIL: the output holds a carriage return")
        ok = False
    if not matches(expected.splitlines(), actual.splitlines()):
        print("FAIL: console output differs from", args.expect)
        sys.stdout.writelines(difflib.unified_diff(
            expected.splitlines(True), actual.splitlines(True), "expected", "actual"))
        ok = False
    errors = run.stderr.decode("utf-8", "replace")
    for pattern in map(with_figures, args.stderr_pattern):
        if not re.search(pattern, errors, re.MULTILINE):
            print(f"FAIL: standard error does not match {pattern!r}")
            ok = False
    if args.explanation:
        explained = errors[errors.find(EXPLANATION):] if EXPLANATION in errors else ""
        with open(args.explanation, encoding="utf-8") as f:
            wanted = with_figures(f.read())
        if not matches(wanted.splitlines(), explained.splitlines()):
            print("FAIL: the explanation differs from", args.explanation)
            sys.stdout.writelines(difflib.unified_diff(
                wanted.splitlines(True), explained.splitlines(True), "expected", "actual"))
            ok = False
    if run.returncode != args.status:
        print(f"FAIL: exit status {run.returncode}, expected {args.status}")
        ok = False
    if not ok:
        print("--- command:", " ".join(command))
        print("--- simulator's standard error:")
        print(errors)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
