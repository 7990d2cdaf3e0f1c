#!/usr/bin/env python3
"""make fuzz: runs each libFuzzer target of the fuzz build for a set time.
Each starts from its committed seeds (sim/fuzz/corpus/TARGET) and keeps what
it finds in the build (BUILD/fuzz/corpus/TARGET), so later runs go on from
there. A crash, leak or timeout leaves its input in BUILD/fuzz/artifacts and
fails the run; replay one with `BUILD/sim/fuzz/fuzz_TARGET FILE`, then make it
a regression test: an input added to sim/fuzz/corpus/TARGET is replayed by
make test (fuzz_seeds.TARGET)."""

import argparse
import re
import subprocess
import sys
from pathlib import Path

HERE = Path(__file__).resolve().parent
TARGETS = ["elf_loader", "hex_loader", "input_script", "gdb_server", "core", "debug_info"]
STATS = re.compile(r"stat::number_of_executed_units:\s*(\d+)")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default="build-fuzz", type=Path)
    parser.add_argument("--seconds", type=int, default=60, help="per target (default 60)")
    parser.add_argument("--target", dest="targets", action="append", choices=TARGETS,
                        help="only this target (repeatable)")
    args = parser.parse_args()
    failed = []
    for target in args.targets or TARGETS:
        work = args.build / "fuzz" / "corpus" / target
        artifacts = args.build / "fuzz" / "artifacts"
        work.mkdir(parents=True, exist_ok=True)
        artifacts.mkdir(parents=True, exist_ok=True)
        command = [str(args.build / "sim" / "fuzz" / f"fuzz_{target}"), f"-max_total_time={args.seconds}",
                   "-timeout=25", "-rss_limit_mb=2048", "-max_len=16384", "-print_final_stats=1", "-close_fd_mask=1",
                   f"-artifact_prefix={artifacts}/{target}-", str(work), str(HERE / "corpus" / target)]
        print(f"fuzz: {target} for {args.seconds} s", file=sys.stderr, flush=True)
        result = subprocess.run(command, capture_output=True, text=True)
        runs = STATS.search(result.stderr)
        if result.returncode != 0:
            failed.append(target)
            print(f"fuzz: {target} FAILED (status {result.returncode}); the end of its log:", file=sys.stderr)
            print("\n".join(result.stderr.splitlines()[-40:]), file=sys.stderr)
        else:
            print(f"fuzz: {target}: {runs.group(1) if runs else '?'} inputs, no failure", file=sys.stderr)
    if failed:
        print(f"fuzz: failures in {', '.join(failed)}; inputs in {args.build / 'fuzz' / 'artifacts'}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
