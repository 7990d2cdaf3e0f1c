"""The emulated board's debug port (nrf52sim --debug-port) driven from the
host: OpenOCD programming and verifying hello-world's image into an erased
chip, and the port's raw round trips (a TDO read answered) per second."""
import re
import socket
import subprocess
import tempfile
import time
from pathlib import Path

ROUND_TRIPS = 5000


def start_board(ctx, *args):
    proc = subprocess.Popen([str(ctx.sim), "--debug-port", "0", *args], stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE, text=True)
    match = re.search(r"127\.0\.0\.1:(\d+)", proc.stderr.readline())
    if not match:
        proc.kill()
        raise SystemExit("bench: debug_port: the board printed no port")
    return proc, int(match.group(1))


def openocd(ctx, port, commands):
    config = ctx.root / "tools" / "board" / "openocd-emulated.cfg"
    start = time.perf_counter()
    result = subprocess.run(["openocd", "-c", f"set EMULATED_PORT {port}", "-f", str(config),
                             "-c", "gdb_port disabled", "-c", "tcl_port disabled", "-c", "telnet_port disabled",
                             "-c", commands], capture_output=True, text=True, timeout=300)
    if result.returncode != 0:
        raise SystemExit(f"bench: debug_port: openocd failed:\n{result.stderr}")
    return time.perf_counter() - start, result.stderr


def round_trips(port):
    """TDO reads, each waiting for its answer: the wire's latency."""
    with socket.create_connection(("127.0.0.1", port)) as s:
        s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        start = time.perf_counter()
        for _ in range(ROUND_TRIPS):
            s.sendall(b"R")
            if not s.recv(1):
                raise SystemExit("bench: debug_port: the board closed the port")
        elapsed = time.perf_counter() - start
        s.sendall(b"Q")
    return ROUND_TRIPS / elapsed


def measure(ctx):
    hello = ctx.root / "examples" / "hello-world"
    ctx.build_firmware(hello)
    hex_file = hello / "bin" / "nrf52dk" / "hello-world-full.hex"
    with tempfile.TemporaryDirectory() as tmp:
        board, port = start_board(ctx, "--flash-file", str(Path(tmp) / "flash.bin"))
        seconds, log = openocd(ctx, port, f"init; program {hex_file} verify reset; shutdown")
        board.wait(60)
    if "Verified OK" not in log:
        raise SystemExit(f"bench: debug_port: programming did not verify:\n{log}")
    # OpenOCD's own start-up and examination of the core, for scale.
    with tempfile.TemporaryDirectory() as tmp:
        board, port = start_board(ctx, "--flash-file", str(Path(tmp) / "flash.bin"), str(ctx.elf_of(hello)))
        startup, _ = openocd(ctx, port, "init; shutdown")
        board.terminate()
        board.wait()
        board, port = start_board(ctx, "--flash-file", str(Path(tmp) / "flash.bin"), str(ctx.elf_of(hello)))
        asleep = round_trips(port)
        board.terminate()
        board.wait()
    size = hex_file.stat().st_size
    rows = [
        ("OpenOCD program ... verify reset of hello-world", f"{seconds:.2f} s (of it {startup:.2f} s connecting)",
         "report", "-"),
        ("debug port round trips, the board asleep", f"{asleep:.0f} /s", "report", "-"),
    ]
    return {
        "rows": rows,
        "method": [
            f"debug_port: Debian's OpenOCD 0.12.0 on tools/board/openocd-emulated.cfg programs "
            f"hello-world-full.hex ({size} bytes of HEX) into an erased emulated chip with its nRF5 flash "
            "algorithm, verifies it with its CRC algorithm on the core and resets; wall-clock time of the whole "
            "OpenOCD run, and of an init; shutdown alone",
            f"debug_port: round trips are {ROUND_TRIPS} TDO reads ('R'), each waiting for its answer, from a "
            "client on the loopback interface while hello-world sleeps after its greeting",
        ],
        "results": {"program_seconds": round(seconds, 3), "connect_seconds": round(startup, 3),
                    "round_trips_per_second": round(asleep)},
    }
