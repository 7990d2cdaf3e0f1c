#!/usr/bin/env python3
"""Runs one GDB batch script against the emulated board and checks the output.

Starts SIMULATOR... --gdb 0 ELF, reads the port it prints on standard error,
runs `gdb-multiarch --batch` with the tree's GDB extension, `target remote`
and the script (as `make debug` does), then checks
GDB's output (patterns in order), the console text and the simulator's exit
status. In the script, @CONSOLE@ names the file that holds the console output,
and @NAME@ the value of each --define NAME=VALUE. Input can be typed on the
console's pseudo-terminal (--pty-input) or piped to the simulator (--stdin)
before GDB starts; both take Python's escapes (\\n).
"""

import argparse
import codecs
import os
import re
import shlex
import subprocess
import sys
import tempfile
import threading
from pathlib import Path

PORT_LINE = re.compile(r"127\.0\.0\.1:(\d+)")
EXTENSION = Path(__file__).resolve().parents[2] / "tools" / "gdb" / "tarn.py"
START_TIMEOUT = 30   # seconds until the simulator listens
GDB_TIMEOUT = 120
EXIT_TIMEOUT = 30    # for the simulator once GDB is done


def parse_args():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--gdb", default="gdb-multiarch")
    parser.add_argument("--script", required=True, type=Path)
    parser.add_argument("--elf", required=True)
    parser.add_argument("--expect", action="append", default=[],
                        help="regular expression GDB's output must match, after the previous one")
    parser.add_argument("--reject", action="append", default=[],
                        help="regular expression GDB's output must not match anywhere")
    parser.add_argument("--expect-console", action="append", default=[],
                        help="regular expression the console output must match")
    parser.add_argument("--status", type=int, help="the simulator's expected exit status")
    parser.add_argument("--define", action="append", default=[], metavar="NAME=VALUE",
                        help="replaces @NAME@ in the script")
    parser.add_argument("--pty-input", help="typed on the console, a pseudo-terminal then")
    parser.add_argument("--stdin", help="piped to the simulator's standard input")
    parser.add_argument("simulator", nargs="+", help="simulator command, before --gdb and the image")
    return parser.parse_args()


def wait_for_port(sim, stderr_lines):
    """Collects the simulator's standard error; returns the port it listens on."""
    port = []
    found = threading.Event()

    def reader():
        for line in sim.stderr:
            stderr_lines.append(line)
            match = PORT_LINE.search(line)
            if match and not port:
                port.append(match.group(1))
                found.set()
        found.set()

    thread = threading.Thread(target=reader, daemon=True)
    thread.start()
    found.wait(START_TIMEOUT)
    return (port[0] if port else None), thread


def check_in_order(text, patterns):
    failures = []
    position = 0
    for pattern in patterns:
        match = re.compile(pattern, re.MULTILINE).search(text, position)
        if match:
            position = match.end()
        else:
            failures.append(f"GDB output lacks (in order) {pattern!r}")
    return failures


def main():
    args = parse_args()
    with tempfile.TemporaryDirectory(prefix="gdb-test-") as tmp:
        console = Path(tmp) / "console.txt"
        script = Path(tmp) / args.script.name
        text = args.script.read_text().replace("@CONSOLE@", str(console))
        for definition in args.define:
            name, _, value = definition.partition("=")
            text = text.replace(f"@{name}@", value)
        script.write_text(text)

        stderr_lines = []
        pty_link = Path(tmp) / "console-pty"
        pty_option = ["--console-pty", str(pty_link)] if args.pty_input is not None else []
        with console.open("w") as console_out:
            sim = subprocess.Popen(args.simulator + pty_option + ["--gdb", "0", args.elf],
                                   stdin=subprocess.DEVNULL if args.stdin is None else subprocess.PIPE,
                                   stdout=console_out, stderr=subprocess.PIPE, text=True)
        if args.stdin is not None:
            sim.stdin.write(codecs.decode(args.stdin, "unicode_escape"))
            sim.stdin.close()
        port, stderr_reader = wait_for_port(sim, stderr_lines)
        typing = None  # held open: a pseudo-terminal closed on the far side ends the console
        if args.pty_input is not None and port is not None:
            typing = os.open(pty_link, os.O_RDWR | os.O_NOCTTY)
            os.write(typing, codecs.decode(args.pty_input, "unicode_escape").encode("latin-1"))
        gdb_output = ""
        failures = []
        status = None
        try:
            if port is None:
                failures.append("the simulator printed no port to connect to")
            else:
                gdb = subprocess.run(
                    [args.gdb, "--batch", "-nx", "-ex", "set pagination off",
                     "-ex", "set confirm off", "-x", str(EXTENSION), "-ex", f"target remote 127.0.0.1:{port}",
                     "-x", str(script), args.elf],
                    stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                    timeout=GDB_TIMEOUT)
                gdb_output = gdb.stdout
                if gdb.returncode != 0:
                    failures.append(f"GDB exited with status {gdb.returncode}")
            status = sim.wait(EXIT_TIMEOUT)
        except subprocess.TimeoutExpired as timeout:
            failures.append(f"timed out: {' '.join(map(str, timeout.cmd))}")
        finally:
            if sim.poll() is None:
                sim.kill()
                sim.wait()
            stderr_reader.join(5)
            if typing is not None:
                os.close(typing)

        console_text = console.read_text(errors="replace")
        failures += check_in_order(gdb_output, args.expect)
        failures += [f"GDB output has {pattern!r}" for pattern in args.reject
                     if re.search(pattern, gdb_output, re.MULTILINE)]
        for pattern in args.expect_console:
            if not re.search(pattern, console_text, re.MULTILINE):
                failures.append(f"console output lacks {pattern!r}")
        if args.status is not None and status != args.status:
            failures.append(f"simulator exit status {status}, expected {args.status}")

    if failures:
        print("--- GDB output\n" + gdb_output)
        print("--- console\n" + console_text)
        print("--- simulator standard error\n" + "".join(stderr_lines))
        for failure in failures:
            print("FAIL: " + failure)
        print("replay: " + shlex.join([sys.executable] + sys.argv))
        return 1
    print(gdb_output)
    return 0


if __name__ == "__main__":
    sys.exit(main())
