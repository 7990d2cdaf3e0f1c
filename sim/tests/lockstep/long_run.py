#!/usr/bin/env python3
"""make lockstep-long: random instruction streams of every class, with fresh
seeds and longer streams than the corpus, each built like the corpus's and
run on QEMU and nrf52sim in lockstep (lockstep.py), until at least
--instructions instructions have been compared. Every divergence is reported
with its class and seed and its files are kept; replay one with
    long_run.py --class CLASS --seed SEED --instructions 1"""

import argparse
import concurrent.futures
import itertools
import os
import random
import re
import subprocess
import sys
from pathlib import Path

HERE = Path(__file__).resolve().parent
ROOT = HERE.parent.parent.parent
RUNTIME = ROOT / "sim" / "mps2-an386"
sys.path.insert(0, str(HERE))
from gen_streams import FP_CLASSES, SEEDS  # noqa: E402

CLASSES = sorted(SEEDS)


def read_flags(path):
    """The flags of a one-flag-per-line file, comments left out."""
    return [line for line in path.read_text().splitlines() if line and not line.startswith("#")]


# As CMakeLists.txt builds the corpus.
CORPUS_FLAGS = [*read_flags(ROOT / "makefiles" / "cortex-m4.flags"), *read_flags(RUNTIME / "program.flags"),
                f"-I{RUNTIME}", "-T", str(RUNTIME / "mps2-an386.ld"), "-O2"]
RUNTIME_SOURCES = [RUNTIME / "vectors.c", RUNTIME / "syscalls.c", RUNTIME / "semihost.c"]
COMPARED = re.compile(r"ok \((\d+) instructions in lockstep\)")


def run_one(args, cls, seed):
    """Generates, builds and compares one stream; (instructions compared or
    None, report)."""
    work = args.workdir / f"{cls}-{seed}"
    work.mkdir(parents=True, exist_ok=True)
    asm, elf = work / "stream.S", work / "stream.elf"
    subprocess.run([sys.executable, HERE / "gen_streams.py", cls, asm, "--count", str(args.count),
                    "--seed", str(seed)], check=True)
    subprocess.run(["arm-none-eabi-gcc", *CORPUS_FLAGS, *RUNTIME_SOURCES, HERE / "streams" / "stream_main.c", asm,
                    "-lm", "-o", elf], check=True)
    fp = ["--fp"] if cls in FP_CLASSES else []  # S0-S31 and FPSCR compared too
    result = subprocess.run([sys.executable, HERE / "lockstep.py", "--qemu", args.qemu, "--sim", args.sim,
                             "--comparer", args.comparer, *fp, "--workdir", work, "--timeout", str(args.timeout),
                             elf], capture_output=True, text=True)
    found = COMPARED.search(result.stdout)
    if result.returncode == 0 and found:
        for leftover in work.iterdir():
            leftover.unlink()
        work.rmdir()
        return int(found.group(1)), ""
    return None, result.stdout + result.stderr


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--sim", default="build/sim/nrf52sim")
    parser.add_argument("--qemu", default="qemu-system-arm")
    parser.add_argument("--comparer", default="build/sim/tests/lockstep/lockstep_compare")
    parser.add_argument("--workdir", default="build/lockstep-long", type=Path)
    parser.add_argument("--instructions", type=int, default=10_000_000,
                        help="compare at least this many instructions in all (default 10^7)")
    parser.add_argument("--count", type=int, default=30000, help="random items per stream (the corpus has 3000)")
    parser.add_argument("--class", dest="classes", action="append", choices=CLASSES,
                        help="only this class (repeatable); default every class in turn")
    parser.add_argument("--seed", type=int, help="the first seed (default: fresh from the system)")
    parser.add_argument("--jobs", type=int, default=4)
    parser.add_argument("--timeout", type=float, default=900, help="seconds for one side of one stream")
    args = parser.parse_args()
    args.sim = str(Path(args.sim).resolve())
    args.comparer = str(Path(args.comparer).resolve())
    first_seed = args.seed if args.seed is not None else random.SystemRandom().randrange(1 << 31)
    classes = args.classes or CLASSES
    print(f"lockstep-long: streams of {args.count} items from seed {first_seed}, "
          f"until {args.instructions} instructions are compared", flush=True)

    compared, runs, divergences = 0, 0, []
    plan = ((cls, first_seed + n) for n, cls in enumerate(itertools.cycle(classes)))
    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        running = {}
        while compared < args.instructions or running:
            while compared < args.instructions and len(running) < args.jobs:
                cls, seed = next(plan)
                running[pool.submit(run_one, args, cls, seed)] = (cls, seed)
            done, _ = concurrent.futures.wait(running, return_when=concurrent.futures.FIRST_COMPLETED)
            for future in done:
                cls, seed = running.pop(future)
                count, report = future.result()
                runs += 1
                if count is None:
                    divergences.append((cls, seed))
                    print(f"DIVERGENCE: class {cls} seed {seed} (files in {args.workdir / f'{cls}-{seed}'})\n"
                          f"{report}", flush=True)
                else:
                    compared += count
                    print(f"  {cls} seed {seed}: {count} instructions", flush=True)

    print(f"lockstep-long: {compared} instructions compared in {runs} streams, "
          f"{len(divergences)} divergence(s)" +
          "".join(f"\n  class {cls} seed {seed}" for cls, seed in divergences))
    return 1 if divergences else 0


if __name__ == "__main__":
    sys.exit(main())
