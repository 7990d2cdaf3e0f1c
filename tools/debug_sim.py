#!/usr/bin/env python3
"""`make debug`: the emulated board with a GDB server on a free loopback port,
and gdb-multiarch attached to it with the application's ELF and the tree's
GDB extension (tools/gdb/tarn.py). The board's console is on a
pseudo-terminal linked at --console (open it with make term PORT=...), so the
keyboard of this terminal belongs to GDB: Ctrl-C interrupts the board and
returns to GDB's prompt. Quitting GDB ends the simulator."""
import argparse
import os
import re
import shlex
import signal
import subprocess
import sys
import threading

PORT_LINE = re.compile(r"127\.0\.0\.1:(\d+)")
EXTENSION = os.path.join(os.path.dirname(os.path.abspath(__file__)), "gdb", "tarn.py")


def main():
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument("--sim", required=True)
    ap.add_argument("--gdb", default="gdb-multiarch", help="GDB, with options of its own")
    ap.add_argument("--machine", default="nrf52dk", help="the emulated board")
    ap.add_argument("--sim-args", default="", help="more simulator options")
    ap.add_argument("--first-stage", required=True)
    ap.add_argument("--console", required=True, help="where to link the console's pseudo-terminal")
    ap.add_argument("elf")
    args = ap.parse_args()

    # Its own session: the terminal's Ctrl-C is GDB's to handle, not the simulator's.
    sim = subprocess.Popen([args.sim, "--machine", args.machine, "--first-stage", args.first_stage, "--console-pty", args.console,
                            *shlex.split(args.sim_args), "--gdb", "0", args.elf],
                           stdin=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True,
                           start_new_session=True)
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
    print(f"debug: the board's console is on {args.console}: in another terminal, "
          f"make term PORT={args.console}", file=sys.stderr)
    signal.signal(signal.SIGINT, signal.SIG_IGN)  # GDB's, for interrupting the board
    try:
        # GDB may carry options of its own; the extension and connecting come first.
        program, *options = shlex.split(args.gdb)
        status = run_in_foreground([program, "-q", "-x", EXTENSION, "-ex", f"target remote 127.0.0.1:{port}",
                                    *options, args.elf])
    except FileNotFoundError:
        print(f"debug: {args.gdb} not found: run 'make deps' or 'sudo apt-get install gdb-multiarch'",
              file=sys.stderr)
        status = 1
    sim.terminate()
    sim.wait()
    if os.path.islink(args.console):
        os.unlink(args.console)
    return status


def run_in_foreground(command):
    """Runs `command` as the terminal's foreground job, as a shell would, so
    that Ctrl-C reaches it alone (not make, not this script). Without a
    controlling terminal it simply runs."""
    try:
        tty = os.open("/dev/tty", os.O_RDWR)
    except OSError:
        return subprocess.run(command, preexec_fn=lambda: signal.signal(signal.SIGINT, signal.SIG_DFL)).returncode
    previous = os.tcgetpgrp(tty)
    signal.signal(signal.SIGTTOU, signal.SIG_IGN)  # changing the foreground group from the background

    def become_foreground():
        signal.signal(signal.SIGINT, signal.SIG_DFL)
        os.setpgid(0, 0)
        os.tcsetpgrp(tty, os.getpid())  # before anything reads the terminal
        signal.signal(signal.SIGTTOU, signal.SIG_DFL)

    child = subprocess.Popen(command, preexec_fn=become_foreground, pass_fds=(tty,))
    try:
        return child.wait()
    finally:
        os.tcsetpgrp(tty, previous)
        os.close(tty)


if __name__ == "__main__":
    sys.exit(main())
