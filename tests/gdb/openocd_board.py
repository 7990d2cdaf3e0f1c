#!/usr/bin/env python3
"""The emulated board behind OpenOCD, as gdb_session.py's simulator: called
as `openocd_board.py CONFIG SIMULATOR [OPTIONS...] --gdb 0 ELF`, it starts
the board with its debug port and the ELF programmed into a fresh flash
file, then OpenOCD with its GDB server on a free port, which it prints on
standard error as the simulator would. It ends when OpenOCD does (GDB's
detach shuts OpenOCD down), with OpenOCD's status."""
import re
import socket
import subprocess
import sys
import tempfile
import time
from pathlib import Path

config, *command = sys.argv[1:]
elf = command[-1]
simulator = command[:-3]  # without --gdb 0 ELF

with socket.socket() as probe:
    probe.bind(("127.0.0.1", 0))
    gdb_port = probe.getsockname()[1]

with tempfile.TemporaryDirectory(prefix="openocd-board-") as tmp:
    board = subprocess.Popen(simulator + ["--debug-port", "0", "--flash-file", str(Path(tmp) / "flash.bin"), elf],
                             stderr=subprocess.PIPE, text=True)
    match = re.search(r"127\.0\.0\.1:(\d+)", board.stderr.readline())
    if not match:
        board.kill()
        sys.exit("the board printed no debug port")
    log = Path(tmp) / "openocd.log"
    with log.open("w") as out:
        openocd = subprocess.Popen(
            ["openocd", "-c", f"set EMULATED_PORT {match.group(1)}", "-f", config, "-c", f"gdb_port {gdb_port}",
             "-c", "tcl_port disabled", "-c", "telnet_port disabled",
             "-c", "nrf52.cpu configure -event gdb-detach { shutdown }", "-c", "init; reset halt"],
            stdout=out, stderr=subprocess.STDOUT)
    for _ in range(300):
        if f"Listening on port {gdb_port}" in log.read_text() or openocd.poll() is not None:
            break
        time.sleep(0.05)
    print(f"gdb: OpenOCD listening on 127.0.0.1:{gdb_port}", file=sys.stderr, flush=True)
    status = openocd.wait()
    board.terminate()
    board.wait()
    if status != 0:
        print(log.read_text(), file=sys.stderr)
    sys.exit(status)
