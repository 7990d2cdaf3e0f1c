#!/usr/bin/env python3
"""`make debug`: the emulated board with a GDB server on a free loopback port,
and gdb-multiarch attached to it with the application's ELF. The board's
console stays on this terminal; quitting GDB ends the simulator."""
import argparse
import re
import shlex
import subprocess
import sys
import threading

PORT_LINE = re.compile(r"127\.0\.0\.1:(\d+)")


def main():
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument("--sim", required=True)
    ap.add_argument("--gdb", default="gdb-multiarch")
    ap.add_argument("--first-stage", required=True)
    ap.add_argument("elf")
    args = ap.parse_args()

    sim = subprocess.Popen([args.sim, "--first-stage", args.first_stage, "--gdb", "0", args.elf],
                           stdin=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    port = None
    for line in sim.stderr:
        sys.stderr.write(line)
        match = PORT_LINE.search(line)
        if match:
            port = match.group(1)
            break
    if port is None:
        print("debug: the simulator did not start its GDB server", file=sys.stderr)
        return sim.wait() or 1
    # Keep forwarding the simulator's messages so it never blocks on them.
    threading.Thread(target=lambda: [sys.stderr.write(l) for l in sim.stderr], daemon=True).start()
    try:
        # GDB may carry options of its own; connecting comes before them.
        program, *options = shlex.split(args.gdb)
        gdb = subprocess.run([program, "-q", "-ex", f"target remote 127.0.0.1:{port}", *options, args.elf])
        status = gdb.returncode
    except FileNotFoundError:
        print(f"debug: {args.gdb} not found: run 'make deps' or 'sudo apt-get install gdb-multiarch'",
              file=sys.stderr)
        status = 1
    sim.terminate()
    sim.wait()
    return status


if __name__ == "__main__":
    sys.exit(main())
