#!/usr/bin/env python3
"""The PPI test's waveform, to the cycle: LED2 falls from the CPU's store
one instruction before the store that starts TIMER0 (cycle M + 1); the
timer steps every 4 core cycles, so COMPARE[0] comes 1600 steps later
(M + 1 + 6400) and again every 6400 cycles, and the PPI passes each one to
GPIOTE at the next 16 MHz edge (the next multiple of 4 cycles after it),
where LED1 toggles. Every toggle in the run is checked, with the CPU asleep
and its interrupts off throughout.
Usage: check_vcd.py SIM FIRST_STAGE ELF [sim options...]"""
import subprocess
import sys
import tempfile
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[3] / "tools"))
from vcd import parse  # noqa: E402

CORE_HZ = 64_000_000
PS_PER_CYCLE = 10**12 // CORE_HZ
PERIOD_CYCLES = 1600 * 4
SYNC_CYCLES = 4
RUN = "100ms"

sim, first_stage, elf, *options = sys.argv[1:]
with tempfile.TemporaryDirectory() as tmp:
    vcd = Path(tmp) / "ppi.vcd"
    subprocess.run([sim, *options, "--first-stage", first_stage, "--timeout", RUN, "--vcd", str(vcd), elf],
                   stdin=subprocess.DEVNULL, capture_output=True, timeout=120)
    signals = parse(vcd.read_text())


def cycles(changes):
    assert all(t % PS_PER_CYCLE == 0 for t, _ in changes)
    return [(t // PS_PER_CYCLE, v) for t, v in changes]


failures = []
led2 = cycles(signals["LED2"])
marker = [t for (_, before), (t, v) in zip(led2, led2[1:]) if before == "1" and v == "0"]
if len(marker) != 1:
    sys.exit(f"FAIL: LED2 should fall once, from the CPU: {signals['LED2']}")
start = marker[0] + 1
end = int(RUN[:-2]) * CORE_HZ // 1000
# Both lists stop before the run's last cycle: whether a toggle due on it
# is in the waveform is the run's end, not the PPI's doing.
toggles = [(t, v) for t, v in cycles(signals["LED1"]) if marker[0] < t < end]
expected = []
compare = start + PERIOD_CYCLES
level = "0"  # GPIOTE drives LED1 low from OUTINIT until the first toggle
while compare < end:
    level = "1" if level == "0" else "0"
    expected.append(((compare // SYNC_CYCLES + 1) * SYNC_CYCLES, level))
    compare += PERIOD_CYCLES
expected = [(t, v) for t, v in expected if t < end]
if toggles != expected:
    first_wrong = next((i for i, (a, b) in enumerate(zip(toggles, expected)) if a != b), min(len(toggles),
                                                                                              len(expected)))
    failures.append(f"LED1 toggles ({len(toggles)}) differ from the expected ({len(expected)}) at #{first_wrong}: "
                    f"got {toggles[first_wrong:first_wrong + 3]}, expected {expected[first_wrong:first_wrong + 3]}"
                    f" (timer started at cycle {start})")
for failure in failures:
    print("FAIL:", failure)
if not failures:
    print(f"{len(toggles)} toggles, each {SYNC_CYCLES} cycles or less after its compare, {PERIOD_CYCLES} apart")
sys.exit(1 if failures else 0)
