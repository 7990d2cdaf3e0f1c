#!/usr/bin/env python3
"""Runs corpus programs on nrf52sim with --decode-coverage and prints the
share of decoder table entries they reach, per table and overall, and the
entries no program reaches."""

import argparse
import collections
import os
import subprocess
import sys


def read_coverage(path):
    """Yields (table, entry, hits) from one --decode-coverage file."""
    with open(path) as f:
        for line in f:
            parts = line.split()
            if len(parts) == 3:
                yield parts[0], parts[1], int(parts[2])


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("elfs", nargs="+")
    parser.add_argument("--sim", required=True)
    parser.add_argument("--workdir", default=".")
    parser.add_argument("--timeout", type=float, default=60)
    args = parser.parse_args()
    os.makedirs(args.workdir, exist_ok=True)

    hits = collections.defaultdict(int)  # (table, entry) -> hits over the corpus
    for elf in args.elfs:
        out = os.path.join(args.workdir, os.path.basename(elf) + ".coverage")
        try:
            subprocess.run([args.sim, "--machine", "mps2-an386", "--decode-coverage", out, elf],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=args.timeout)
        except subprocess.TimeoutExpired:
            print(f"{elf}: timed out, its coverage is left out", file=sys.stderr)
            continue
        if not os.path.exists(out):
            print(f"{elf}: no coverage written", file=sys.stderr)
            continue
        for table, entry, count in read_coverage(out):
            hits[(table, entry)] += count
    if not hits:
        print("no coverage data")
        return 1

    tables = collections.defaultdict(lambda: [0, 0])
    for (table, _), count in hits.items():
        tables[table][0] += count > 0
        tables[table][1] += 1
    for table, (reached, total) in sorted(tables.items()):
        print(f"{table:<12} {reached:4}/{total:<4} {100 * reached / total:5.1f}%")
    reached = sum(r for r, _ in tables.values())
    total = sum(t for _, t in tables.values())
    print(f"{'all':<12} {reached:4}/{total:<4} {100 * reached / total:5.1f}%  ({len(args.elfs)} programs)")
    missed = sorted(key for key, count in hits.items() if count == 0)
    if missed:
        print("not reached: " + " ".join(f"{table}:{entry}" for table, entry in missed))
    return 0


if __name__ == "__main__":
    sys.exit(main())
