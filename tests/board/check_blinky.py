#!/usr/bin/env python3
"""Runs examples/blinky on the emulated board for a few seconds with --leds
and checks what a user sees: an uptime line every second, LED1 changing
every 500 ms and LED2 every 250 ms (to within 10 us of simulated time, the
interrupt and thread latency), no other LED changing after start-up.
Usage: check_blinky.py SIM ELF"""
import re
import subprocess
import sys

SECONDS = 5
TOLERANCE = 10e-6


def main():
    sim, elf = sys.argv[1:3]
    # The clock starts once the crystal runs, a quarter of a second after reset.
    run = subprocess.run([sim, "--leds", "--timeout", f"{SECONDS}.4s", elf],
                         capture_output=True, text=True, timeout=120)
    ok = True
    uptimes = re.findall(r"^uptime (\d+\.\d{3})$", run.stdout, re.M)
    if uptimes != [f"{s}.000" for s in range(1, SECONDS + 1)]:
        print(f"FAIL: uptime lines {uptimes}\n{run.stdout}")
        ok = False
    changes = {1: [], 2: [], 3: [], 4: []}
    previous = None
    for states, at in re.findall(r"^leds: (.*) \(at ([0-9.]+) s\)$", run.stderr, re.M):
        lit = tuple(f"LED{n} lit" in states for n in range(1, 5))
        if previous is not None:
            for n in range(4):
                if lit[n] != previous[n]:
                    changes[n + 1].append(float(at))
        previous = lit
    for led, period in ((1, 0.5), (2, 0.25)):
        times = [t for t in changes[led] if t > 0.1]  # after the start-up test of the LEDs
        gaps = [b - a for a, b in zip(times, times[1:])]
        if len(times) < SECONDS / period - 2 or any(abs(g - period) > TOLERANCE for g in gaps):
            print(f"FAIL: LED{led} changed at {times}, not every {period} s")
            ok = False
    if any(t > 0.1 for led in (3, 4) for t in changes[led]):
        print("FAIL: LED3 or LED4 changed")
        ok = False
    if run.returncode != 104:
        print(f"FAIL: status {run.returncode}, expected the time limit (104)\n{run.stderr}")
        ok = False
    print("blinky: uptime every second, LED1 every 0.5 s, LED2 every 0.25 s" if ok else "")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
