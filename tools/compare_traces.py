#!/usr/bin/env python3
"""Records what the emulated boards do with the lockstep corpus and the
firmware applications, so that a refactor can show it changed nothing.

    tools/compare_traces.py record before.txt [--build build]
    ... change the tree, rebuild ...
    tools/compare_traces.py record after.txt
    tools/compare_traces.py compare before.txt after.txt

`record` rebuilds the firmware applications with a fixed version text (the
version is part of the image, and it changes with every commit), then runs
every corpus program and every on-target run that CTest knows, each with
`--trace insn,exc,mem --stats`, and writes one block per run: the digest of
the image's loaded bytes, the exit status, the digests of the console output and of the trace,
and the modelled counts of --stats (host time and speed left out). The runs
are taken from `ctest --show-only=json-v1`, so they are exactly the tests'
runs with the tests' inputs and options. `compare` prints the blocks that
differ and exits 1 if any does.
"""
import argparse
import concurrent.futures
import hashlib
import json
import os
import re
import subprocess
import sys
import tempfile
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
VERSION = "x"
TRACE = ["--trace", "insn,exc,mem", "--stats"]
# --stats lines that depend on the host, not on the model.
HOST_LINES = re.compile(r"^(host time|host speed):")
# Firmware built outside CTest's list of runs, run here with no input.
EXTRA_APPS = ["examples/hello-world", "examples/echo"]


def digest(path_or_bytes):
    h = hashlib.sha256()
    if isinstance(path_or_bytes, bytes):
        h.update(path_or_bytes)
    else:
        with open(path_or_bytes, "rb") as f:
            for chunk in iter(lambda: f.read(1 << 20), b""):
                h.update(chunk)
    return h.hexdigest()[:16]


def image_digest(elf):
    """The digest of the bytes loaded, not of the file: debug information
    holds the tree's path."""
    with tempfile.TemporaryDirectory() as tmp:
        binary = os.path.join(tmp, "image.bin")
        subprocess.run(["arm-none-eabi-objcopy", "-O", "binary", elf, binary], check=True)
        return digest(binary)


def ctest_runs(build):
    """(name, elf, simulator options, stdin path or None) for every traced run."""
    listing = subprocess.run(["ctest", "--show-only=json-v1"], cwd=build, capture_output=True, check=True)
    runs = []
    for test in json.loads(listing.stdout)["tests"]:
        name, command = test["name"], test.get("command") or []
        if name.startswith("lockstep.") and command[-1].endswith(".elf"):
            runs.append((name, command[-1], ["--machine", "mps2-an386"], None))
        elif name.startswith("target_") and any(c.endswith("check_output.py") for c in command):
            def value(flag):
                return command[command.index(flag) + 1] if flag in command else None
            extra = command[command.index("--") + 1:] if "--" in command else []
            machine = ["--machine", value("--board")] if "--board" in command else []
            runs.append((name, value("--elf"), [*machine, "--timeout", "20s", *extra], value("--stdin")))
    return runs


def app_builds(runs):
    """(application directory, board) of every image the runs use."""
    builds = {(ROOT / d, "nrf52dk") for d in EXTRA_APPS}
    for _, elf, _, _ in runs:
        path = Path(elf)
        if path.parent.parent.name == "bin":
            builds.add((path.parent.parent.parent, path.parent.name))
    return sorted(builds)


def build_firmware(builds):
    # Each board's bin/ at once: clean removes them all.
    for d in sorted({d for d, _ in builds}):
        subprocess.run(["make", "--no-print-directory", "-C", str(d), f"TARNBASE={ROOT}", "clean"],
                       capture_output=True)
    for d, board in builds:
        built = subprocess.run(["make", "--no-print-directory", "-C", str(d), f"TARNBASE={ROOT}",
                                f"BOARD={board}", f"TARN_VERSION={VERSION}", "-j4"], capture_output=True)
        if built.returncode:
            sys.exit(f"building {d} for {board} failed:\n{built.stderr.decode(errors='replace')}")


def record_one(sim, run):
    name, elf, options, stdin = run
    with tempfile.TemporaryDirectory() as tmp:
        trace = os.path.join(tmp, "trace")
        stdin_file = open(stdin, "rb") if stdin else subprocess.DEVNULL
        try:
            result = subprocess.run([sim, *options, *TRACE, "--trace-file", trace, elf],
                                    stdin=stdin_file, capture_output=True, timeout=600)
        finally:
            if stdin:
                stdin_file.close()
        lines = sum(1 for _ in open(trace, "rb")) if os.path.exists(trace) else 0
        block = [f"== {name}",
                 f"image    {image_digest(elf)}",
                 f"status   {result.returncode}",
                 f"console  {digest(result.stdout)}",
                 f"trace    {digest(trace) if lines else '-'} ({lines} lines)"]
    stats = [l for l in result.stderr.decode(errors="replace").splitlines()
             if ":" in l and not l.startswith("nrf52sim:") and not HOST_LINES.match(l)]
    return "\n".join(block + ["  " + l for l in stats]) + "\n"


def record(args):
    build = Path(args.build).resolve()
    sim = str(build / "sim" / "nrf52sim")
    runs = ctest_runs(build)
    build_firmware(app_builds(runs))
    runs += [(f"app_{Path(d).name}", str(ROOT / d / "bin" / "nrf52dk" / f"{Path(d).name}.elf"),
              ["--timeout", "20s"], None) for d in EXTRA_APPS]
    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        blocks = list(pool.map(lambda r: record_one(sim, r), sorted(runs)))
    Path(args.output).write_text("".join(blocks))
    print(f"{len(blocks)} runs recorded in {args.output}")
    return 0


def blocks_of(path):
    text = Path(path).read_text()
    return {b.split("\n", 1)[0]: b for b in ("== " + p for p in text.split("== ")[1:])}


def compare(args):
    before, after = blocks_of(args.before), blocks_of(args.after)
    differ = 0
    for name in sorted(set(before) | set(after)):
        if before.get(name) != after.get(name):
            differ += 1
            print(f"--- before\n{before.get(name, name + ' (absent)')}+++ after\n{after.get(name, name + ' (absent)')}")
    print(f"{len(after)} runs compared, {differ} differ")
    return 1 if differ else 0


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    sub = ap.add_subparsers(dest="command", required=True)
    rec = sub.add_parser("record", help="run everything traced and write the record")
    rec.add_argument("output")
    rec.add_argument("--build", default=str(ROOT / "build"), help="the CMake build directory")
    rec.add_argument("--jobs", type=int, default=4)
    cmp = sub.add_parser("compare", help="compare two records")
    cmp.add_argument("before")
    cmp.add_argument("after")
    args = ap.parse_args()
    return record(args) if args.command == "record" else compare(args)


if __name__ == "__main__":
    sys.exit(main())
