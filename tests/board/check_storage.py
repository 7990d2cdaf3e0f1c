#!/usr/bin/env python3
"""Runs examples/storage on the emulated board as a user would with one
--flash-file: the boot counter counts 1, 2, 3 across runs, the shell's
settings survive the next boot, a power cut (--power-cut, or @power-cut in
an input script) ends the run with status 109 and the next boot still
finds every completed setting, and a bad cut time or flash file is refused.
Usage: check_storage.py SIM ELF"""
import os
import re
import subprocess
import sys
import tempfile

POWER_CUT, BAD_IMAGE, BAD_COMMAND_LINE = 109, 106, 107


def main():
    sim, elf = sys.argv[1:3]
    failures = []
    with tempfile.TemporaryDirectory() as tmp:
        flash = os.path.join(tmp, "flash.bin")

        def boot(stdin="", *options):
            run = subprocess.run([sim, "--flash-file", flash, *options, elf], input=stdin,
                                 capture_output=True, text=True, timeout=60)
            count = re.search(r"^boot count (\d+)$", run.stdout, re.M)
            return run, int(count.group(1)) if count else None

        def expect(what, ok, run):
            if not ok:
                failures.append(f"{what}\n--- stdout\n{run.stdout}--- stderr\n{run.stderr}")

        for n in (1, 2, 3):
            run, count = boot()
            expect(f"run {n}: boot count {count}, status {run.returncode}", count == n and run.returncode == 0, run)

        run, _ = boot("set colour deep blue\nset n 42\ndel n\nlist\n")
        expect("settings", "colour=deep blue\n" in run.stdout and "n=" not in run.stdout, run)
        run, count = boot("get colour\nget n\n")
        expect("settings after a reboot", count == 5 and "deep blue\n" in run.stdout
               and "get: n: not set\n" in run.stdout, run)

        # 10 ms: in the middle of the boot counter's page erase or write.
        run, _ = boot("", "--power-cut", "10ms")
        expect(f"--power-cut: status {run.returncode}", run.returncode == POWER_CUT
               and "power cut at 0.010000 s" in run.stderr, run)
        script = os.path.join(tmp, "cut.script")
        with open(script, "w") as f:
            f.write("0 set late yes\\n\n5 @power-cut\n")
        run, _ = boot("", "--input-script", script)
        expect(f"@power-cut: status {run.returncode}", run.returncode == POWER_CUT, run)
        run, count = boot("get colour\nget late\n")
        expect(f"after the cuts: boot count {count}", count in (6, 7, 8) and "deep blue\n" in run.stdout
               and run.returncode == 0, run)

        run = subprocess.run([sim, "--power-cut", "soon", elf], capture_output=True, text=True, timeout=60)
        expect("a bad --power-cut", run.returncode == BAD_COMMAND_LINE and "--power-cut: 'soon'" in run.stderr, run)
        with open(flash, "wb") as f:
            f.write(b"short")
        run, _ = boot()
        expect("a flash file of another size", run.returncode == BAD_IMAGE
               and "holds 5 bytes" in run.stderr, run)
    for failure in failures:
        print("FAIL:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
