#!/usr/bin/env python3
"""Floods the console of the flood application at line rate for 10 s of
board time and checks the run: a clean end, every numbered line printed
once, whole and in order, and the receive side keeping the first 64 bytes
that arrived, in order (the rest dropped while nobody read)."""
import argparse
import subprocess
import sys
import tempfile

BAUD_BYTES_PER_S = 11520        # 115200 baud, 10 bits a byte
LINES = 11000
KEPT = 64


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--sim", required=True)
    ap.add_argument("--elf", required=True)
    ap.add_argument("--machine", default="nrf52dk", help="the simulator's machine for the image")
    args = ap.parse_args()

    flood = bytes(0x21 + i % 94 for i in range(10 * BAUD_BYTES_PER_S))
    with tempfile.NamedTemporaryFile(suffix=".flood") as f:
        f.write(flood)
        f.flush()
        run = subprocess.run([args.sim, "--machine", args.machine, "--timeout", "30s", "--input", f.name, args.elf],
                             capture_output=True, timeout=600)
    problems = []
    if run.returncode != 0:
        problems.append(f"exit status {run.returncode}: {run.stderr.decode(errors='replace').strip()}")
    lines = run.stdout.decode("latin-1").split("\n")
    body = [line for line in lines[1:] if line.startswith("line ")]
    expected = [f"line {i:05d}" for i in range(LINES)]
    if body != expected:
        bad = next((i for i, (a, b) in enumerate(zip(body, expected)) if a != b), min(len(body), len(expected)))
        problems.append(f"{len(body)} numbered lines; first difference at line {bad}: "
                        f"{body[bad] if bad < len(body) else 'missing'!r}")
    others = [line for line in lines[1:] if line and not line.startswith("line ")]
    want = f"kept {KEPT}: {flood[:KEPT].decode()}"
    if others != [want]:
        problems.append(f"after the lines: {others[:3]!r}, expected [{want!r}]")
    for p in problems:
        print(f"FAIL: {p}")
    if not problems:
        print(f"ok: {len(flood)} bytes received, {LINES} lines printed whole, the first {KEPT} bytes kept")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
