#!/usr/bin/env python3
"""Runs each program on nrf52sim twice, a basic block at a time and with
--stepping, and checks that both runs are the same run: exit status, console
output, instruction and cycle counts, and the traces (insn, exc and mem by
default), compared byte for byte as they stream (a digest of each, so that
traces of any length fit). With --reference, the stepping run of another
build (say, main before a change) must be the same run too."""

import argparse
import hashlib
import os
import subprocess
import sys
import tempfile
import threading


def digest_fifo(path, result):
    h = hashlib.sha256()
    size = 0
    with open(path, "rb") as f:
        while chunk := f.read(1 << 20):
            h.update(chunk)
            size += len(chunk)
    result.append((h.hexdigest(), size))


def run(sim, program, extra, kinds, stdin, stepping, workdir):
    fifo = os.path.join(workdir, "trace")
    os.mkfifo(fifo)
    trace = []
    reader = threading.Thread(target=digest_fifo, args=(fifo, trace))
    reader.start()
    command = [sim, *extra, "--stats", "--trace", kinds, "--trace-file", fifo, program]
    if stepping:
        command.insert(1, "--stepping")
    with open(stdin or os.devnull, "rb") as source:
        p = subprocess.run(command, stdin=source, capture_output=True)
    if reader.is_alive():
        # The simulator never opened the trace (a bad option, say): let the
        # reader's open return.
        os.close(os.open(fifo, os.O_RDWR))
    reader.join()
    os.unlink(fifo)
    counts = [line for line in p.stderr.decode(errors="replace").splitlines()
              if line.startswith(("instructions:", "cycles:", "exceptions taken:"))]
    return {"status": p.returncode, "stdout": p.stdout, "counts": counts, "trace": trace[0] if trace else None}


def main():
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument("--sim", required=True)
    ap.add_argument("--kinds", action="append",
                    help="trace kinds to compare, once per pair of runs (default: insn,exc,mem, then exc "
                         "alone, which leaves blocks whole: no instruction hook, no slow data path)")
    ap.add_argument("--stdin", help="file fed to both runs' standard input")
    ap.add_argument("--reference", help="another nrf52sim whose stepping run must be the same run")
    ap.add_argument("programs", nargs="+", help="ELF files; nrf52sim options after --")
    argv = sys.argv[1:]
    extra = argv[argv.index("--") + 1:] if "--" in argv else []
    args = ap.parse_args(argv[:argv.index("--")] if "--" in argv else argv)
    failed = 0
    with tempfile.TemporaryDirectory() as workdir:
        for program in args.programs:
            for kinds in args.kinds or ["insn,exc,mem", "exc"]:
                blocks = run(args.sim, program, extra, kinds, args.stdin, False, workdir)
                others = {"stepping": run(args.sim, program, extra, kinds, args.stdin, True, workdir)}
                if args.reference:
                    others["reference"] = run(args.reference, program, extra, kinds, args.stdin, True, workdir)
                name = os.path.basename(program)
                for other, result in others.items():
                    differ = [k for k in blocks if blocks[k] != result[k]]
                    if differ:
                        failed += 1
                        print(f"{name} ({kinds}): the block and the {other} runs differ in {', '.join(differ)}")
                        for k in differ:
                            print(f"  blocks:   {blocks[k]!r:.300}\n  {other + ':':<9} {result[k]!r:.300}")
                if not any(blocks[k] != result[k] for result in others.values() for k in blocks):
                    counts = ", ".join(blocks["counts"]).replace(":", "").replace("  ", " ")
                    print(f"{name} ({kinds}): same, status {blocks['status']}; {' '.join(counts.split())}; "
                          f"trace {blocks['trace'][1]} bytes")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
